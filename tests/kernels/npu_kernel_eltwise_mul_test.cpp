/*
 * Exercises the element-wise multiplication kernel from the choice of a tiling to an assembled
 * chunk. A layer gets its tensors first, then its tiling parameters, either by hand or through
 * run_search, and initialize(false) settles the block count, the layouts and the byte counts that
 * the tests read back. Tests that go on to sections give the buffers addresses next and call
 * initialize(true), whose result assemble_layer turns into a chunk. Where the hardware version
 * matters, an npu_hw_scope is set up before the layer is made.
 */
#include "kernels/npu_kernel_eltwise_mul.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_layer_assembly.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::tensor;

// Both inputs and the output share one shape, so the product needs no broadcasting, and just the
// value types vary. The zero points 3, -5 and 7 and the scales 0.5, 0.25 and 1.0 keep the three
// items distinguishable.
std::unique_ptr<npu_kernel_eltwise_mul> make_layer(uint32_t x, uint32_t y, uint32_t ni,
                                                   npu_quantization_type in,
                                                   npu_quantization_type in2,
                                                   npu_quantization_type out) {
  auto k = std::make_unique<npu_kernel_eltwise_mul>("mul1");
  k->config_data(NPU_DATA_INPUT, tensor(x, y, ni, 1, in, 3, 0.5));
  k->config_data(NPU_DATA_INPUT2, tensor(x, y, ni, 1, in2, -5, 0.25));
  k->config_data(NPU_DATA_OUTPUT, tensor(x, y, ni, 1, out, 7, 1.0));
  return k;
}

// Writes the text param_listing is expected to give, one line for each block size, with the same
// granule throughout. The buffer lists are walked in step with the blocks without an end check, so
// both need at least as many entries as there are blocks. For example, sets({1024}, 1024, {8},
// {8}) gives "16=1024 15=1024 6=8 8=8" and a newline.
std::string sets(std::initializer_list<uint32_t> blocks, uint32_t granule,
                 std::initializer_list<uint32_t> i_bufs, std::initializer_list<uint32_t> o_bufs) {
  std::string s;
  auto i = i_bufs.begin();
  auto o = o_bufs.begin();
  for (uint32_t b : blocks) {
    s += "16=" + std::to_string(b) + " 15=" + std::to_string(granule) + " 6=" +
         std::to_string(*i++) + " 8=" + std::to_string(*o++) + "\n";
  }
  return s;
}

// Block sizes run in granule steps up to the first multiple that covers the data: 5000 elements
// with a granule of 512 end at 5120. The expected input buffer counts match 16384 elements divided
// by the block size, capped at 8, so 16384 / 2560 gives 6. On 1.1 they are rounded down to a power
// of two, and that 6 becomes 4.
TEST(NpuKernelEltwiseMulTest, ParameterSpaces) {
  const auto q8 = NPU_QUANT_TF8;
  const auto q16 = NPU_QUANT_TF16;
  {
    npu_hw_scope hw(NPU_VERSION_1_1);
    EXPECT_EQ(kernel_test::param_listing(make_layer(1000, 1, 1, q8, q8, q8)->get_param_space()),
              sets({1024}, 1024, {8}, {8}));
    // A 16-bit output takes two bytes an element, and the expected output counts fit 65536 bytes:
    // a block of 5120 needs 10240 bytes, which gives 6 buffers on 2.0 and 4 on 1.1. The granule is
    // 512 here, against 1024 for the 8-bit output above.
    EXPECT_EQ(
        kernel_test::param_listing(make_layer(5000, 1, 1, q8, q8, q16)->get_param_space()),
        sets({512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120}, 512,
             {8, 8, 8, 8, 4, 4, 4, 4, 2, 2}, {8, 8, 8, 8, 8, 8, 8, 8, 4, 4}));
  }
  {
    npu_hw_scope hw(NPU_VERSION_2_0);
    EXPECT_EQ(
        kernel_test::param_listing(make_layer(5000, 1, 1, q8, q8, q16)->get_param_space()),
        sets({512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120}, 512,
             {8, 8, 8, 8, 6, 5, 4, 4, 3, 3}, {8, 8, 8, 8, 8, 8, 8, 8, 7, 6}));
    // A block too wide for one input buffer ends the enumeration.
    auto k = make_layer(100000, 1, 1, q16, q16, q16);
    // The last set shows where the enumeration stopped: at a block of 16384, far below the 100000
    // elements, with a single input buffer. The emptiness check comes first because back() needs
    // an element.
    const npu_param_space& space = k->get_param_space();
    ASSERT_FALSE(space.empty());
    EXPECT_EQ(kernel_test::param_listing({space.back()}), sets({16384}, 512, {1}, {2}));
  }
}

// The expected headers are the elements beyond the data times the item's bytes per value. With a
// block of 1024, 3200 elements need 4 blocks, so 4096 - 3200 = 896 elements are spare; a 16-bit
// second input needs 2 * 896 = 1792 bytes for them.
struct slack_case {
  const char* name;
  uint32_t granule, block;
  npu_quantization_type in2;
  uint32_t block_count;
  uint32_t header_in, header_in2, header_out;
};

// 10 x 10 x 32 elements (3200): the blocks cover the data with less than
// one block to spare, and each item's layout holds room for that part of
// the last block by its own bytes per value.
TEST(NpuKernelEltwiseMulTest, BlocksCoverTheDataWithinTheirSlack) {
  const slack_case cases[] = {
      {"one step a block", 1024, 1024, NPU_QUANT_TF8, 4, 896, 896, 896},
      {"two steps a block", 1024, 2048, NPU_QUANT_TF8, 2, 896, 896, 896},
      {"16-bit second input", 512, 1024, NPU_QUANT_TF16, 4, 896, 1792, 896},
  };
  for (const slack_case& c : cases) {
    auto k = make_layer(10, 10, 32, NPU_QUANT_TF8, c.in2, NPU_QUANT_TF8);
    // KERNEL_1 carries the granule and KERNEL_2 the block, which has to be a whole multiple of it.
    // They are set by hand, in place of a search, before initialize(false) works from them.
    k->set_param(NPU_PARAM_KERNEL_1, c.granule);
    k->set_param(NPU_PARAM_KERNEL_2, c.block);
    k->set_param(NPU_PARAM_I_BUF, 2);
    k->set_param(NPU_PARAM_O_BUF, 2);
    ASSERT_EQ(k->initialize(false), 0) << c.name;
    // The count is the elements divided by the block, rounded up: 3200 / 2048 gives 2.
    EXPECT_EQ(k->tiling().block_count, c.block_count) << c.name;
    npu_data_layout_descriptor l;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, l), 0);
    EXPECT_EQ(l.header_size, c.header_in) << c.name;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT2, l), 0);
    EXPECT_EQ(l.header_size, c.header_in2) << c.name;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, l), 0);
    EXPECT_EQ(l.header_size, c.header_out) << c.name;
  }
}

// read_in and read_in2 count whole blocks at each input's own width, while header_out is the room
// kept behind the output. For 14 x 14 x 96 = 18816 elements, 19 blocks of 1024 read 19456 bytes,
// and the output keeps 19456 - 18816 = 640. With a 16-bit second input, 4 blocks of 512 read 2048
// bytes from the first input and 4096 from the second.
struct producer_case {
  const char* name;
  uint32_t x, y, ni;
  npu_quantization_type in2;
  uint32_t granule, block;
  uint32_t block_count;
  uint64_t read_in, read_in2;
  uint32_t header_out;
};

// Both inputs come from producers whose layouts keep no room behind the
// data. Every block size is taken, also one that does not end with the
// data: the kernel says how many bytes its channels read from each input,
// the part of the last block included, and the target makes the buffers
// that large. The producers' layouts stay as they were; the output's own
// layout keeps the room for its last block.
TEST(NpuKernelEltwiseMulTest, ProducersLayoutsWithoutRoomTakeEveryBlockAndTellTheBytesRead) {
  const producer_case cases[] = {
      {"2048 elements end with a block", 8, 8, 32, NPU_QUANT_TF8, 1024, 1024, 2, 2048, 2048, 0},
      {"2560 elements", 10, 8, 32, NPU_QUANT_TF8, 1024, 1024, 3, 3072, 3072, 512},
      {"hard swish 14x14x96", 14, 14, 96, NPU_QUANT_TF8, 1024, 1024, 19, 19456, 19456, 640},
      {"hard swish 14x14x96, two steps a block", 14, 14, 96, NPU_QUANT_TF8, 1024, 2048, 10, 20480, 20480, 1664},
      {"excitation 14x14x32", 14, 14, 32, NPU_QUANT_TF8, 1024, 1024, 7, 7168, 7168, 896},
      {"excitation 7x7x32", 7, 7, 32, NPU_QUANT_TF8, 1024, 1024, 2, 2048, 2048, 480},
      {"7x7x32, 16-bit second input", 7, 7, 32, NPU_QUANT_TF16, 512, 512, 4, 2048, 4096, 480},
  };
  for (const producer_case& c : cases) {
    auto k = make_layer(c.x, c.y, c.ni, NPU_QUANT_TF8, c.in2, NPU_QUANT_TF8);
    // The producers' layouts are given before initialize, which has to accept them as fixed. The
    // excess of the last block therefore shows in read_bytes and not in the inputs' header_size.
    k->config_data_layout(NPU_DATA_INPUT, kernel_test::blocked_layout(c.x, c.y, c.ni));
    k->config_data_layout(NPU_DATA_INPUT2, kernel_test::blocked_layout(c.x, c.y, c.ni));
    k->set_param(NPU_PARAM_KERNEL_1, c.granule);
    k->set_param(NPU_PARAM_KERNEL_2, c.block);
    k->set_param(NPU_PARAM_I_BUF, 2);
    k->set_param(NPU_PARAM_O_BUF, 2);
    ASSERT_EQ(k->initialize(false), 0) << c.name;
    EXPECT_EQ(k->tiling().block_count, c.block_count) << c.name;
    EXPECT_EQ(k->read_bytes(NPU_DATA_INPUT), c.read_in) << c.name;
    EXPECT_EQ(k->read_bytes(NPU_DATA_INPUT2), c.read_in2) << c.name;
    // The output is written, not read, so it reports 0 here; its excess appears in its header_size
    // below.
    EXPECT_EQ(k->read_bytes(NPU_DATA_OUTPUT), 0u) << c.name;
    npu_data_layout_descriptor l;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, l), 0);
    EXPECT_EQ(l.header_size, 0u) << c.name;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT2, l), 0);
    EXPECT_EQ(l.header_size, 0u) << c.name;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, l), 0);
    EXPECT_EQ(l.header_size, c.header_out) << c.name;
  }
}

// Squeeze-and-excite and hard-swish maps of MobileNet v3 behind producers'
// layouts: every set of the parameter space is viable on both versions.
TEST(NpuKernelEltwiseMulTest, EverySetIsViableForTheMapsBehindConvolutions) {
  const struct {
    uint32_t x, y, ni;
  } maps[] = {{14, 14, 96}, {14, 14, 32}, {7, 7, 32}};
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(version);
    for (const auto& m : maps) {
      auto k = make_layer(m.x, m.y, m.ni, NPU_QUANT_TF8, NPU_QUANT_TF8, NPU_QUANT_TF8);
      k->config_data_layout(NPU_DATA_INPUT, kernel_test::blocked_layout(m.x, m.y, m.ni));
      k->config_data_layout(NPU_DATA_INPUT2, kernel_test::blocked_layout(m.x, m.y, m.ni));
      npu_mem_model mem_model;
      const kernel_test::search_result r = kernel_test::run_search(*k, mem_model);
      EXPECT_GT(r.candidates, 0u) << m.ni;
      // Equality alone would also hold for an empty parameter space, so the candidate count has to
      // be above 0 as well.
      EXPECT_EQ(r.viable, r.candidates) << m.ni;
      ASSERT_GE(r.best, 0) << m.ni;
      EXPECT_EQ(r.final_status, 0) << m.ni;
    }
  }
}

// One object is taken through its refusals in turn, so a failed initialize must leave it able to
// take the missing setting and try again. Missing tensors give -4, unusable tiling values give -1.
TEST(NpuKernelEltwiseMulTest, RefusesMissingItemsAndInvalidTilings) {
  npu_kernel_eltwise_mul k("mul2");
  // One capture spans the next two refusals, and both messages are then looked up in the joined
  // text.
  testing::internal::CaptureStdout();
  EXPECT_EQ(k.initialize(false), -4);
  k.config_data(NPU_DATA_INPUT, tensor(4, 4, 32, 1, NPU_QUANT_TF8, 0, 1));
  k.config_data(NPU_DATA_INPUT2, tensor(4, 4, 32, 1, NPU_QUANT_TF8, 0, 1));
  EXPECT_EQ(k.initialize(false), -4);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: No two valid input"), std::string::npos);
  EXPECT_NE(out.find("Error: No valid output"), std::string::npos);
  k.config_data(NPU_DATA_OUTPUT, tensor(4, 4, 32, 1, NPU_QUANT_TF8, 0, 1));
  EXPECT_EQ(k.initialize(false), -1);  // no granule
  k.set_param(NPU_PARAM_KERNEL_1, 512);
  k.set_param(NPU_PARAM_KERNEL_2, 1000);
  k.set_param(NPU_PARAM_I_BUF, 1);
  k.set_param(NPU_PARAM_O_BUF, 1);
  EXPECT_EQ(k.initialize(false), -1);  // not whole steps
  k.set_param(NPU_PARAM_KERNEL_2, 512);
  EXPECT_EQ(k.initialize(false), 0);
  int bits = 0;
  float scale = 0;
  // The product is accumulated in 16 bits, against the 32 that the element-wise addition layer
  // reports.
  k.accumulator_info(bits, scale);
  EXPECT_EQ(bits, 16);
}

struct version_case {
  npu_version version;
  uint32_t alignment;
};

class EltwiseMulLayerTest : public testing::TestWithParam<version_case> {};

// Runs the whole sequence for both output widths: search, placement, then the sections. The
// addresses have to be in place before initialize(true), since the DMA sections refer to the
// buffers. The 10 x 10 x 40 = 4000 elements are not a multiple of 512, so the last block is a
// partial one.
TEST_P(EltwiseMulLayerTest, BuildsSectionsTheAssemblerTakes) {
  npu_hw_scope hw(GetParam().version);
  for (npu_quantization_type out : {NPU_QUANT_TF8, NPU_QUANT_TF16}) {
    auto k = make_layer(10, 10, 40, NPU_QUANT_TF8, NPU_QUANT_TF8, out);
    npu_activation_descriptor act;
    act.type = NPU_ACTIVATION_RELU;
    act.m = 77;
    act.p = 9;
    k->configure_activation_data(act);
    npu_mem_model mem_model;
    const kernel_test::search_result r = kernel_test::run_search(*k, mem_model);
    ASSERT_GE(r.best, 0);
    ASSERT_EQ(r.final_status, 0);
    kernel_test::place(*k, 64);
    npu_mem_info m;
    // The second input is a buffer of its own with its own address and symbol, set after place so
    // that these values are the ones in effect.
    m.addr = 0x50000;
    m.addr_symbol = "$_5";
    k->config_data_mem_info(NPU_DATA_INPUT2, m);
    ASSERT_EQ(k->initialize(true), 0);
    // Names and order are compared exactly. The second input has its own read DMA section, listed
    // after the output's, and there is none for a bias or coefficients.
    EXPECT_EQ(kernel_test::section_names(*k),
              (std::vector<std::string>{"mul1_cal", "mul1_input_read_dma_cfg",
                                        "mul1_output_write_dma_cfg", "mul1_input2_read_dma_cfg",
                                        "mul1_cpc"}));
    const section_test::assembled_chunk chunk = kernel_test::assemble_layer(*k, GetParam().alignment);
    // The streamed message is evaluated just when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(chunk.faults.empty()) << chunk.faults.front();
    EXPECT_EQ(chunk.status, 0);
  }
}

// The alignment handed to the assembler goes with the version: 16 for 1.1 and 32 for 2.0.
INSTANTIATE_TEST_SUITE_P(BothVersions, EltwiseMulLayerTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 16},
                                         version_case{NPU_VERSION_2_0, 32}));

}  // namespace

namespace {

// A compressed input cannot be read as a flat stream; a compressed output
// is written behind its metadata with a compression record (hardware 2.0).
TEST(NpuKernelEltwiseMulTest, CompressionOfInputsAndOutput) {
  npu_hw_scope hw(NPU_VERSION_2_0, true);
  for (npu_data_type compressed : {NPU_DATA_INPUT, NPU_DATA_INPUT2, NPU_DATA_OUTPUT}) {
    auto k = make_layer(10, 10, 32, NPU_QUANT_TF8, NPU_QUANT_TF8, NPU_QUANT_TF8);
    npu_tensor_descriptor d;
    // The descriptor is read back and returned with one flag changed, so the shape, type, zero
    // point and scale stay as make_layer set them. This comes before the search because the layout
    // it leaves has to include the metadata.
    k->get_data_tensor_info(compressed, d);
    d.compressed = true;
    k->config_data(compressed, d);
    npu_mem_model mem_model;
    ASSERT_EQ(kernel_test::run_search(*k, mem_model).final_status, 0);
    npu_data_layout_descriptor l;
    ASSERT_EQ(k->get_data_layout(compressed, l), 0);
    EXPECT_GT(l.meta_size, 0u);
    kernel_test::place(*k, 0);
    npu_mem_info m;
    m.addr = 0x50000;
    m.addr_symbol = "$_5";
    k->config_data_mem_info(NPU_DATA_INPUT2, m);
    // A compressed input passes the search and gets a layout with metadata; the refusal comes when
    // the sections are built, so that is the call to check.
    if (compressed != NPU_DATA_OUTPUT) {
      EXPECT_EQ(k->initialize(true), -1) << compressed;
      continue;
    }
    ASSERT_EQ(k->initialize(true), 0);
    const section_test::assembled_chunk chunk = kernel_test::assemble_layer(*k, 32);
    EXPECT_TRUE(chunk.faults.empty()) << chunk.faults.front();
    EXPECT_EQ(chunk.status, 0);
    // The data behind the metadata, the metadata at the buffer's start.
    std::vector<std::pair<std::string, int64_t>> output_patches;
    for (const npu_patch_info& p : chunk.patches) {
      if (p.symbol == std::string("$_4")) output_patches.emplace_back(p.symbol, p.addend);
    }
    // Sorting makes the comparison independent of the order in which the patches were emitted. As
    // meta_size is above 0, the addend 0 comes first, and a missing or a third patch against the
    // output's symbol fails too.
    std::sort(output_patches.begin(), output_patches.end());
    EXPECT_EQ(output_patches, (std::vector<std::pair<std::string, int64_t>>{
                                  {"$_4", 0}, {"$_4", static_cast<int64_t>(l.meta_size)}}));
  }
}

}  // namespace
