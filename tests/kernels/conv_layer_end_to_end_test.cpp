// A 3x3 convolution from candidate search to the sections of its layer, on
// both hardware versions, in the order the target, memory planning and
// code generation call the kernel.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/kernel_test_checks.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw_scope.h"
#include "sections/section_assembler_fixture.h"

namespace {

// 3x3, pad 1, stride 1, 32 to 32 channels on a 4x4 map: xout 3 would leave
// two padding columns, so 1, 2 and 4 remain; yout 3 leaves two padding
// rows, which is allowed. Every input tile fits TCM 2 eight times; the
// 9216 weight bytes fit TCM 1 seven times (1.1: 4); nine MAC passes keep
// partial sums, and four output buffers fit behind them.
const kernel_test::conv_layer kLayer{4, 4, 32, 4, 4, 32, 3, 3, 1, 1};

std::string expected_listing(uint32_t k_buf) {
  std::string s;
  for (uint32_t xs : {1, 2, 4}) {
    for (uint32_t ys : {1, 2, 3, 4}) {
      s += "0=" + std::to_string(xs) + " 1=" + std::to_string(ys) + " 2=32 3=32 6=8 7=" +
           std::to_string(k_buf) + " 8=4 9=32\n";
    }
  }
  return s;
}

std::string listing(const npu_param_space& space) {
  std::ostringstream os;
  for (const npu_param_value_set& set : space) {
    for (uint32_t i = 0; i < set.size(); ++i) {
      os << (i ? " " : "") << set[i].key << "=" << set[i].value;
    }
    os << "\n";
  }
  return os.str();
}

// The header and label lines of a listing, in order.
std::vector<std::string> outline(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  std::string line;
  while (std::getline(is, line)) {
    if (line.rfind(".section", 0) == 0 || line.rfind(".tsect", 0) == 0 ||
        (!line.empty() && line.back() == ':' && line[0] != '/')) {
      lines.push_back(line);
    }
  }
  return lines;
}

struct version_case {
  npu_version version;
  uint32_t k_buf;
  uint32_t alignment;
};

class ConvLayerEndToEndTest : public testing::TestWithParam<version_case> {};

TEST_P(ConvLayerEndToEndTest, SearchLayoutsSectionsAndBlob) {
  const version_case& c = GetParam();
  npu_hw_scope hw(c.version);
  auto k = kernel_test::make_loopb(kLayer);
  npu_mem_model mem;

  const kernel_test::search_result r = kernel_test::run_search(*k, mem);
  const std::string printed = listing(k->get_param_space());
  std::cout << printed;
  EXPECT_EQ(printed, expected_listing(c.k_buf));
  EXPECT_EQ(r.viable, 12u);
  // Every rank is 195 (double-buffered input, synchronised partial sums);
  // the single 4x4 tile has the highest preference, 4 | trunc(1.1 * 16) << 12;
  // its cycles are the 9216 weight bytes and one tile of 32 x 16 output and
  // 32 x 6 x 6 input bytes.
  ASSERT_EQ(r.best, 11);
  EXPECT_EQ(r.perf.rank, 195u);
  EXPECT_EQ(r.perf.preference, 4u | 17u << 12);
  EXPECT_EQ(r.perf.cycles, 9216u + 512u + 1152u);
  ASSERT_EQ(r.final_status, 0);

  std::ostringstream row;
  k->dump_op_info(row);
  std::cout << row.str();
  const std::string expected_row = "//{{(npu_op_type)0,{4,4,32},{4,4,32},{3,3,32,32},{1,1},{1,1},219},2,"
                                   "{4,4,32,32,-1,-1,8," +
                                   std::to_string(c.k_buf) + ",4,32,-1,-1,-1,-1,-1,-1,-1}}\n";
  EXPECT_EQ(row.str(), expected_row);

  // The target records the layouts the kernel chose.
  npu_data_layout_descriptor in_layout;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, in_layout), 0);
  EXPECT_EQ(in_layout.dim_count, 4);

  kernel_test::place(*k, 32);
  ASSERT_EQ(k->initialize(true), 0);

  std::ostringstream acs;
  ASSERT_EQ(k->generate_acs(acs), 0);
  const std::string text = acs.str();
  const std::string comment =
      "//layer name: conv1\n"
      "//CONVOLUTION-LOOPB\n"
      "//params:  xout_slice = 4 yout_slice = 4 no_slice = 32 ni_slice = 32 kx_slice = -1 "
      "ky_slice = -1 i_buf = 8 k_buf = " +
      std::to_string(c.k_buf) +
      " o_buf = 4 num_macs = 32\n"
      "//quantization:  i offset = -128 k offset = -3 o offset = -7 activation = 1 m = 1234 "
      "p = 17 k = 9\n" +
      expected_row;
  EXPECT_EQ(text.substr(0, comment.size()), comment);
  const std::vector<std::string> expected_outline = {
      ".section \".calcfg\"",        "conv1_cal:",
      ".section \".dmacfg\"",        "conv1_input_read_dma_cfg:",
      ".section \".dmacfg\"",        "conv1_weight_read_dma_cfg:",
      ".section \".dmacfg\"",        "conv1_bias_read_dma_cfg:",
      ".section \".dmacfg\"",        "conv1_output_write_dma_cfg:",
      ".tsect \".cpccmd\"",
  };
  std::vector<std::string> got = outline(text);
  // The CAL listing may carry its constant block's own section first.
  while (!got.empty() && got.front() != ".section \".calcfg\"") {
    got.erase(got.begin());
  }
  EXPECT_EQ(got, expected_outline) << text;
  EXPECT_NE(text.find("config_dma IN, 2, conv1_input_read_dma_cfg;"), std::string::npos);
  EXPECT_NE(text.find("config_dma IN, 1, conv1_weight_read_dma_cfg;"), std::string::npos);
  EXPECT_NE(text.find("config_cal conv1_cal;"), std::string::npos);

  npu_bin_obj obj;
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  ASSERT_NE(obj.cal, nullptr);
  ASSERT_NE(obj.cpc, nullptr);
  for (npu_data_type t : {NPU_DATA_INPUT, NPU_DATA_WEIGHT, NPU_DATA_BIAS, NPU_DATA_OUTPUT}) {
    EXPECT_NE(obj.dma[t], nullptr) << t;
  }
  EXPECT_EQ(obj.dma[NPU_DATA_COEFF], nullptr);
  EXPECT_EQ(obj.dma[NPU_DATA_INPUT2], nullptr);
  EXPECT_EQ(obj.custom, nullptr);

  const section_test::assembled_chunk chunk = kernel_test::assemble_layer(obj, c.alignment);
  EXPECT_TRUE(chunk.faults.empty()) << chunk.faults.front();
  EXPECT_EQ(chunk.status, 0);
  // One patched start address per buffer; the image carries the addend.
  std::vector<std::string> symbols;
  for (const npu_patch_info& p : chunk.patches) {
    symbols.push_back(p.symbol);
    EXPECT_EQ(chunk.word_at(p.location), static_cast<uint32_t>(p.addend)) << p.symbol;
  }
  EXPECT_EQ(symbols, (std::vector<std::string>{"$_1", "$_2", "$_3", "$_4"}));
}

// Every candidate the search keeps must also build sections whose every
// register field fits and which the assembler takes: the layer of the
// search benchmark, a 16-bit layer, a strided one, a 1x1 one with many
// channels and an 8-bit one with 33 to 64 channels (64 MACs on 2.0).
TEST_P(ConvLayerEndToEndTest, EveryViableCandidateBuilds) {
  const version_case& c = GetParam();
  npu_hw_scope hw(c.version);
  const kernel_test::conv_layer layers[] = {
      {56, 56, 128, 56, 56, 128, 3, 3, 1, 1},
      {28, 28, 64, 28, 28, 64, 3, 3, 1, 1, NPU_QUANT_TF16},
      {57, 57, 32, 28, 28, 64, 3, 3, 2, 0},
      {14, 14, 256, 14, 14, 512, 1, 1, 1, 0},
      {20, 20, 48, 20, 20, 32, 5, 5, 1, 2},
  };
  using factory = std::unique_ptr<npu_kernel_conv_tnti> (*)(const kernel_test::conv_layer&);
  const factory kernels[] = {
      [](const kernel_test::conv_layer& l) -> std::unique_ptr<npu_kernel_conv_tnti> {
        return kernel_test::make_loopb(l);
      },
      [](const kernel_test::conv_layer& l) -> std::unique_ptr<npu_kernel_conv_tnti> {
        return kernel_test::make_loopc(l);
      },
  };
  for (const factory make : kernels) {
    for (const kernel_test::conv_layer& layer : layers) {
      auto search = make(layer);
      SCOPED_TRACE(std::string(search->get_op_name()) + " " + std::to_string(layer.in_x) + "x" +
                   std::to_string(layer.in_ni));
      uint32_t built = 0;
      kernel_test::build_every_viable_candidate([&] { return make(layer); }, layer.out_no,
                                                c.alignment, built);
      EXPECT_GT(built, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, ConvLayerEndToEndTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 4, 16},
                                         version_case{NPU_VERSION_2_0, 7, 32}));

}  // namespace
