/*
 * Checks the element-wise addition and subtraction kernel, which turns the scales of its two
 * inputs into integer coefficients and one bias. Tests set the tensors, call set_coeff where
 * coefficients matter, and size the layer with parameters set by hand or found by a search. Buffer
 * addresses come after that, because the input at the lower address is read first, and this order
 * decides which coefficient and which operator kind lead. initialize(true) then builds the
 * sections that are assembled and inspected.
 */
#include "kernels/npu_kernel_eltwise.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "graph/npu_log.h"
#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_layer_assembly.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::tensor;

// r is the ratio of the smaller coefficient to the larger, and big and small are the integer pair
// expected for it. The pair has to reproduce the ratio without a remainder: 10104 * 0.5 = 5052 and
// 11547 / 3 = 3849.
struct delta_case {
  const char* name;
  float r;
  uint32_t big;
  uint32_t small;
};

// 0.5: 11548 is the last candidate refused (11548 + 5774 > 16384), 10104
// is exact. 1/3: 11548 is the first within the limits, 11547 is exact.
TEST(SearchDeltaTest, FindsTheLargestExactPairWithinTheAccumulator) {
  const delta_case cases[] = {
      {"half", 0.5f, 10104, 5052},
      {"third", 1.0f / 3.0f, 11547, 3849},
  };
  for (const delta_case& c : cases) {
    uint32_t big = 0;
    uint32_t small = 0;
    // The results come back through the first two arguments, the larger coefficient first. Their
    // sums stay within 16384: 10104 + 5052 = 15156 and 11547 + 3849 = 15396.
    search_delta(big, small, -128, -128, c.r, 31, 16);
    EXPECT_EQ(big, c.big) << c.name;
    EXPECT_EQ(small, c.small) << c.name;
  }
}

// An element-wise layer as the element-wise target configures it: the
// input (zero point 3, scale s1), the second input (zero point -5, scale
// s2), the output, then set_coeff with the node's coefficients 1 and 1.
std::unique_ptr<npu_kernel_eltwise> make_layer(npu_op_type op, double s1, double s2,
                                               uint32_t x = 10, uint32_t y = 10,
                                               uint32_t ni = 32) {
  // Coefficients are not set here. Callers that need them run set_coeff on the result, once both
  // inputs are configured, as it works from their scales. The default shape holds 10 * 10 * 32 =
  // 3200 elements.
  auto k = std::make_unique<npu_kernel_eltwise>("add1", op);
  k->config_data(NPU_DATA_INPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, 3, s1));
  k->config_data(NPU_DATA_INPUT2, tensor(x, y, ni, 1, NPU_QUANT_TF8, -5, s2));
  k->config_data(NPU_DATA_OUTPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, 7, 1.0));
  return k;
}

// The input with the larger scale takes the larger coefficient, the other follows from the ratio
// of the scales, and equal scales give 1 and 1. The bias gathers the zero points, 3 * coeff1 plus
// or minus -5 * coeff2: for "half" that is 30312 - 25260 = 5052. The output scale is the larger
// input scale over the larger coefficient, such as 1.0 / 10104 or 0.25 / 1.
TEST(NpuKernelEltwiseTest, ScalesBecomeIntegerCoefficientsAndABias) {
  struct coeff_case {
    const char* name;
    npu_op_type op;
    double s1, s2;
    uint32_t coeff1, coeff2;
    int32_t bias;
    float out_scale;
  };
  const coeff_case cases[] = {
      {"half", NPU_OP_ELEMENTWISE_ADD, 1.0, 0.5, 10104, 5052, 3 * 10104 - 5 * 5052, 1.0f / 10104},
      {"third", NPU_OP_ELEMENTWISE_ADD, 1.0, 1.0 / 3, 11547, 3849, 3 * 11547 - 5 * 3849,
       1.0f / 11547},
      {"equal add", NPU_OP_ELEMENTWISE_ADD, 0.25, 0.25, 1, 1, 3 + -5, 0.25f},
      {"equal sub", NPU_OP_ELEMENTWISE_SUB, 0.25, 0.25, 1, 1, 3 - -5, 0.25f},
      // The second input's scale is the larger: it takes the large
      // coefficient, and the subtraction still subtracts its term.
      {"second larger", NPU_OP_ELEMENTWISE_SUB, 0.5, 1.0, 5052, 10104, 3 * 5052 + 5 * 10104,
       1.0f / 10104},
  };
  for (const coeff_case& c : cases) {
    auto k = make_layer(c.op, c.s1, c.s2);
    ASSERT_EQ(k->set_coeff(1.0f, 1.0f), 0) << c.name;
    // The coefficients are unsigned for a subtraction as well. Its sign shows in the bias, where 3
    // - -5 gives 8, and in the operator kinds that the layer test looks for.
    const npu_eltwise_tiling& t = k->tiling();
    EXPECT_EQ(t.coeff1, c.coeff1) << c.name;
    EXPECT_EQ(t.coeff2, c.coeff2) << c.name;
    EXPECT_EQ(t.bias_term, c.bias) << c.name;
    int bits = 0;
    float scale = 0;
    EXPECT_EQ(k->accumulator_info(bits, scale), 0);
    EXPECT_EQ(bits, 32);
    EXPECT_FLOAT_EQ(scale, c.out_scale) << c.name;
  }
}

TEST(NpuKernelEltwiseTest, AZeroScaleFailsAndLeavesTheOutputScale) {
  auto k = make_layer(NPU_OP_ELEMENTWISE_ADD, 1.0, 0.5);
  // This first call has to succeed: it leaves an output scale of 1 / 10104, which the failing call
  // below is compared with.
  ASSERT_EQ(k->set_coeff(1.0f, 1.0f), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(k->set_coeff(1.0f, 0.0f), -4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("elementwise scale is 0"),
            std::string::npos);
  // The failing call has already replaced the coefficients and the bias, here with 64, 0 and 64 *
  // 3 = 192, while the output scale is still that of the first call. The return status is what
  // tells a caller that these values do not belong together.
  const npu_eltwise_tiling& t = k->tiling();
  EXPECT_EQ(t.coeff1, 64u);
  EXPECT_EQ(t.coeff2, 0u);
  EXPECT_EQ(t.bias_term, 64 * 3);
  EXPECT_FLOAT_EQ(t.out_scale, 1.0f / 10104);

  // With one input there is no second scale to form a ratio from, and set_coeff returns -5,
  // distinct from the -4 for a zero scale. A float second input is refused earlier, by config_data
  // itself.
  npu_kernel_eltwise lonely("add2", NPU_OP_ELEMENTWISE_ADD);
  lonely.config_data(NPU_DATA_INPUT, tensor(4, 4, 32, 1, NPU_QUANT_TF8, 0, 1.0));
  EXPECT_EQ(lonely.set_coeff(1.0f, 1.0f), -5);
  EXPECT_EQ(lonely.config_data(NPU_DATA_INPUT2, tensor(4, 4, 32, 1, NPU_QUANT_FLOAT, 0, 1.0)), -1);
}

// The coefficient item's first half belongs to the input read first.
TEST(NpuKernelEltwiseTest, CoefficientsFollowTheReadOrder) {
  auto k = make_layer(NPU_OP_ELEMENTWISE_ADD, 1.0, 0.5);
  ASSERT_EQ(k->set_coeff(1.0f, 1.0f), 0);
  npu_mem_info low;
  low.addr = 0x1000;
  npu_mem_info high;
  high.addr = 0x9000;
  // The second input lies lower and is read first, so get_coeff_bias returns its 5052 before the
  // first input's 10104. The bias sums both terms and does not depend on the order.
  k->config_data_mem_info(NPU_DATA_INPUT, high);
  k->config_data_mem_info(NPU_DATA_INPUT2, low);
  uint32_t first = 0, second = 0;
  int32_t bias = 0;
  k->get_coeff_bias(first, second, bias);
  EXPECT_EQ(first, 5052u);
  EXPECT_EQ(second, 10104u);
  EXPECT_EQ(bias, 3 * 10104 - 5 * 5052);
  k->config_data_mem_info(NPU_DATA_INPUT2, npu_mem_info{});
  k->get_coeff_bias(first, second, bias);
  EXPECT_EQ(first, 5052u);  // second input still at the lower address (0)
}

// 1000 elements: granules 64 to 512, block sizes up to the first multiple
// of the granule not below 1000, eight buffers each.
TEST(NpuKernelEltwiseTest, ParameterSpaceOfAThousandElements) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  auto k = make_layer(NPU_OP_ELEMENTWISE_ADD, 1.0, 0.5, 1000, 1, 1);
  std::string expected;
  for (uint32_t g : {64u, 128u, 256u, 512u}) {
    // The bound 1000 + g lets in the first multiple not below 1000 and nothing beyond it. For g =
    // 512 the blocks are 512 and 1024, since 1536 is not below 1512. The four granules give 16 + 8
    // + 4 + 2 = 30 sets, and their order counts because the texts are compared whole.
    for (uint32_t b = g; b < 1000 + g; b += g) {
      expected += "16=" + std::to_string(b) + " 15=" + std::to_string(g) + " 6=8 8=8\n";
    }
  }
  EXPECT_EQ(kernel_test::param_listing(k->get_param_space()), expected);
}

// The input limit is tested on both sides: eight buffers of 2048 fill 16384 bytes exactly, while
// one granule more makes 8 * 2112 = 16896 and is refused. Eight output buffers of 4096 take 32768
// bytes, which leaves no room for the bias.
TEST(NpuKernelEltwiseTest, TilingChecks) {
  struct tiling_case {
    const char* name;
    uint32_t granule, block, i_buf, o_buf;
    int status;
    const char* message;
  };
  const tiling_case cases[] = {
      {"viable", 64, 512, 8, 8, 0, nullptr},
      {"not a multiple", 64, 500, 8, 8, -1, nullptr},
      {"input exactly fits", 64, 2048, 8, 1, 0, nullptr},
      {"input one block past", 64, 2048 + 64, 8, 1, -1, "Out of range for input block size = 2112"},
      {"bias past the output TCM", 64, 4096, 1, 8, -1, "Out of range for bias"},
  };
  for (const tiling_case& c : cases) {
    // A new layer for each case keeps parameters from carrying over. set_coeff is not called, as
    // these sizing checks do not depend on the coefficients.
    auto k = make_layer(NPU_OP_ELEMENTWISE_ADD, 1.0, 0.5);
    k->set_param(NPU_PARAM_KERNEL_1, c.granule);
    k->set_param(NPU_PARAM_KERNEL_2, c.block);
    k->set_param(NPU_PARAM_I_BUF, c.i_buf);
    k->set_param(NPU_PARAM_O_BUF, c.o_buf);
    testing::internal::CaptureStdout();
    npu_log::mLogLevel = 2;
    EXPECT_EQ(k->initialize(false), c.status) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    // A null message means that the status alone is checked, as for the block of 500, which is not
    // a multiple of 64.
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    }
  }
  // A layer without tensors is refused with -4, apart from the -1 of an unusable tiling.
  npu_kernel_eltwise alone("add3", NPU_OP_ELEMENTWISE_ADD);
  testing::internal::CaptureStdout();
  EXPECT_EQ(alone.initialize(false), -4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: No two valid input"),
            std::string::npos);
}

// read is what the channel takes from each input: blocks times block size times the input's bytes
// per value. With a block of 1024, 3200 elements take 4 blocks, so 4096 bytes at 8 bits and 8192
// at 16 bits. The 896 spare elements then need 1792 bytes behind a 16-bit second input but 896
// behind an 8-bit output.
struct read_case {
  const char* name;
  npu_quantization_type in, out;
  uint32_t block;
  uint64_t read;
  uint32_t header_in2, header_out;
};

// 10 x 10 x 32 elements (3200), the input laid out by a producer without
// room behind its data, the second input by the kernel. The channel reads
// whole blocks from both inputs at the inputs' bytes per value; the
// second input's own layout keeps room for that, the output's for its own
// last block at the output's bytes per value.
TEST(NpuKernelEltwiseTest, TheChannelReadsWholeBlocksOfBothInputs) {
  const read_case cases[] = {
      {"ends with the data", NPU_QUANT_TF8, NPU_QUANT_TF8, 640, 3200, 0, 0},
      {"one step a block", NPU_QUANT_TF8, NPU_QUANT_TF8, 512, 3584, 384, 384},
      {"two steps a block", NPU_QUANT_TF8, NPU_QUANT_TF8, 1024, 4096, 896, 896},
      {"16-bit inputs, 8-bit output", NPU_QUANT_TF16, NPU_QUANT_TF8, 1024, 8192, 1792, 896},
  };
  for (const read_case& c : cases) {
    // Built without make_layer, which fixes 8-bit types, because one case has 16-bit inputs.
    npu_kernel_eltwise k("add4", NPU_OP_ELEMENTWISE_ADD);
    k.config_data(NPU_DATA_INPUT, tensor(10, 10, 32, 1, c.in, 3, 1.0));
    k.config_data(NPU_DATA_INPUT2, tensor(10, 10, 32, 1, c.in, -5, 0.5));
    k.config_data(NPU_DATA_OUTPUT, tensor(10, 10, 32, 1, c.out, 7, 1.0));
    // The first input alone gets a producer's layout. The second input's is left to the kernel,
    // which is why the header checks below expect 0 for one and room for the other, although both
    // are read to the same length.
    k.config_data_layout(NPU_DATA_INPUT, kernel_test::blocked_layout(10, 10, 32));
    k.set_param(NPU_PARAM_KERNEL_1, 64);
    k.set_param(NPU_PARAM_KERNEL_2, c.block);
    k.set_param(NPU_PARAM_I_BUF, 2);
    k.set_param(NPU_PARAM_O_BUF, 2);
    ASSERT_EQ(k.initialize(false), 0) << c.name;
    EXPECT_EQ(k.read_bytes(NPU_DATA_INPUT), c.read) << c.name;
    EXPECT_EQ(k.read_bytes(NPU_DATA_INPUT2), c.read) << c.name;
    EXPECT_EQ(k.read_bytes(NPU_DATA_COEFF), 0u) << c.name;
    npu_data_layout_descriptor l;
    ASSERT_EQ(k.get_data_layout(NPU_DATA_INPUT, l), 0);
    EXPECT_EQ(l.header_size, 0u) << c.name;
    ASSERT_EQ(k.get_data_layout(NPU_DATA_INPUT2, l), 0);
    EXPECT_EQ(l.header_size, c.header_in2) << c.name;
    ASSERT_EQ(k.get_data_layout(NPU_DATA_OUTPUT, l), 0);
    EXPECT_EQ(l.header_size, c.header_out) << c.name;
  }
}

// second_lower puts the second input's buffer below the first's and so makes it the one read
// first. first_kind and second_kind are the operator names expected in that read order, not in the
// order of the inputs.
struct layer_case {
  npu_version version;
  uint32_t alignment;
  npu_op_type op;
  bool second_lower;
  const char* first_kind;
  const char* second_kind;
};

class EltwiseLayerTest : public testing::TestWithParam<layer_case> {};

// From the search to a chunk the assembler takes: the output layout holds
// room for the last block, the coefficient and bias items are configured,
// and the operator kinds follow the read order.
TEST_P(EltwiseLayerTest, BuildsSectionsTheAssemblerTakes) {
  const layer_case& c = GetParam();
  npu_hw_scope hw(c.version);
  auto k = make_layer(c.op, 1.0, 0.5);
  ASSERT_EQ(k->set_coeff(1.0f, 1.0f), 0);
  npu_activation_descriptor act;
  act.type = NPU_ACTIVATION_RELU;
  act.m = 77;
  act.p = 9;
  act.k = 3;
  k->configure_activation_data(act);
  npu_mem_model mem_model;
  const kernel_test::search_result r = kernel_test::run_search(*k, mem_model);
  ASSERT_GE(r.best, 0);
  ASSERT_EQ(r.final_status, 0);
  const npu_eltwise_tiling& t = k->tiling();
  npu_data_layout_descriptor out;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, out), 0);
  // The search chose the tiling, so the expected room is computed from it: the elements of the
  // whole blocks less the 3200 of data, at one byte per value.
  EXPECT_EQ(out.header_size, t.block_size * t.block_count - 3200);

  // Both tables are indexed by npu_data_type, with the first input at 0 and the second at 5, so
  // they have to follow its order and hold npu_data_type_count entries. The inputs trade the
  // addresses 0x1000 and 0x9000 by second_lower, while the symbols stay with their items.
  const char* symbols[] = {"$_1", "", "$_3", "$_2", "$_4", "$_5"};
  const uint32_t addrs[] = {c.second_lower ? 0x9000u : 0x1000u, 0, 0x30000, 0x20000, 0x40000,
                            c.second_lower ? 0x1000u : 0x9000u};
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    npu_mem_info m;
    m.addr = addrs[i];
    m.addr_symbol = symbols[i];
    k->config_data_mem_info(static_cast<npu_data_type>(i), m);
  }
  ASSERT_EQ(k->initialize(true), 0);
  // One read DMA section serves both inputs, so there is no input2 section as in the
  // multiplication layer. The bias and the coefficients are read through sections of their own.
  EXPECT_EQ(kernel_test::section_names(*k),
            (std::vector<std::string>{"add1_cal", "add1_input_read_dma_cfg",
                                      "add1_bias_read_dma_cfg", "add1_coeff_read_dma_cfg",
                                      "add1_output_write_dma_cfg", "add1_cpc"}));
  const section_test::assembled_chunk chunk = kernel_test::assemble_layer(*k, c.alignment);
  EXPECT_TRUE(chunk.faults.empty()) << chunk.faults.front();
  EXPECT_EQ(chunk.status, 0);
  // The input channel starts at the lower buffer.
  bool lower_first = false;
  // The lower buffer's symbol has to appear in at least one patch, and a patch against the higher
  // buffer's symbol fails the test, so the channel must reach the higher buffer from the lower
  // one's base.
  for (const npu_patch_info& p : chunk.patches) {
    if (p.symbol == std::string(c.second_lower ? "$_5" : "$_1")) lower_first = true;
    EXPECT_NE(p.symbol, std::string(c.second_lower ? "$_1" : "$_5"));
  }
  EXPECT_TRUE(lower_first);

  std::ostringstream acs;
  ASSERT_EQ(k->generate_acs(acs), 0);
  const std::string text = acs.str();
  const size_t first = text.find(c.first_kind);
  // Starting one past the first match enforces the order of the two kinds. If the first kind is
  // missing, the search starts at 0 and the check on first reports it.
  const size_t second = text.find(c.second_kind, first == std::string::npos ? 0 : first + 1);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  // The addresses in the order the channel reads them.
  EXPECT_NE(text.find("//input 1 addr:0x1000, input 2 addr:0x9000"), std::string::npos);
}

// In a subtraction the subtracting kind goes with the second input wherever it is read: "misub"
// when it comes second, "mesub" when it comes first, followed by "miac". An addition gives "meac"
// and "miac" in both orders.
INSTANTIATE_TEST_SUITE_P(
    BothVersions, EltwiseLayerTest,
    testing::Values(layer_case{NPU_VERSION_1_1, 16, NPU_OP_ELEMENTWISE_ADD, false, "meac", "miac"},
                    layer_case{NPU_VERSION_2_0, 32, NPU_OP_ELEMENTWISE_ADD, true, "meac", "miac"},
                    layer_case{NPU_VERSION_1_1, 16, NPU_OP_ELEMENTWISE_SUB, false, "meac", "misub"},
                    layer_case{NPU_VERSION_2_0, 32, NPU_OP_ELEMENTWISE_SUB, true, "mesub", "miac"}));

}  // namespace
