/*
 * Tests the plain loop-C deconvolution, which can split the input channels into blocks and
 * accumulate over them through partial sums. Most tests use one layer and tiling, kTwoBlocks, and
 * follow it from memory placement and partial-sum count through to the strides of the finished CAL
 * program. Others cover refused slices, the parameter search and the rank. The loop-B form appears
 * for contrast and in the closing suite, which builds the search's candidates for both forms on
 * two hardware versions.
 */
#include "kernels/npu_kernel_deconv_loopc_tnti.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

// Configured as the deconvolution target does: the layer's stride is the
// deconvolution stride, the crop window the whole output.
template <class Kernel>
std::unique_ptr<Kernel> make(const conv_layer& l) {
  // The kernel class is a template parameter so that one layer can be given to both the loop-B and
  // the loop-C form.
  auto k = std::make_unique<Kernel>("deconv1");
  kernel_test::configure(*k, l);
  k->config_cropping_window(0, static_cast<int32_t>(l.out_x), 0, static_cast<int32_t>(l.out_y));
  return k;
}

void set_all(npu_kernel& k, std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
  for (auto [key, value] : pairs) k.set_param(key, value);
}

// 64 to 32 channels, 4x4 kernel at stride 2, 8 x 8 tiles of 32 channels
// in 32-channel slices.
const conv_layer kTwoBlocks{8, 8, 64, 16, 16, 32, 4, 4, 2, 0};

void set_two_block_tiling(npu_kernel& k) {
  // Keys 4 and 5, the kernel slices, stay unset, which leaves the 4x4 kernel whole. Slices of 32
  // cut the 64 input channels into two blocks, and 8 x 8 tiles cut the output into 2 x 2.
  set_all(k, {{0, 8}, {1, 8}, {2, 32}, {3, 32}, {6, 2}, {7, 2}, {8, 1}, {9, 32}});
}

TEST(NpuKernelDeconvLoopcTest, IdentifiesItselfAndPlacesTheItems) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make<npu_kernel_deconv_loopc_tnti>(kTwoBlocks);
  EXPECT_STREQ(k->get_op_name(), "DECONV-LOOPC");
  EXPECT_EQ(k->get_implementation_id(), 3);
  EXPECT_EQ(k->get_algorithm_id(), 3u);
  set_two_block_tiling(*k);
  ASSERT_EQ(k->initialize(false), 0);
  const npu_conv_tnti_tiling& t = k->get_tiling();
  EXPECT_EQ(t.input.tcm, 2);
  // Weights sit in TCM 0 and biases, partial sums and output in TCM 1, the reverse of the loop-B
  // form.
  EXPECT_EQ(t.weight.tcm, 0);
  EXPECT_EQ(t.output.tcm, 1);
  // Biases, then 8 x 8 x 32 partial sums, then the output.
  EXPECT_EQ(t.psum.tcm_addr, 128u);
  EXPECT_EQ(t.output.tcm_addr, 128u + 8 * 8 * 32 * 4);
}

// (2 * 32 * 2 * 2) / 32 = 8 steps per tile over both channel blocks.
TEST(NpuKernelDeconvLoopcTest, ChannelBlocksAccumulateThroughPartialSums) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto c = make<npu_kernel_deconv_loopc_tnti>(kTwoBlocks);
  set_two_block_tiling(*c);
  ASSERT_EQ(c->initialize(false), 0);
  EXPECT_EQ(c->get_tiling().ni_blocks, 2u);
  // The first of the 8 steps starts from the biases, so each of the 4 tiles reads back 7 partial
  // sums.
  EXPECT_EQ(c->get_tiling().psum_count, 4u * 7);
  auto b = make<npu_kernel_deconv_loopb_tnti>(kTwoBlocks);
  set_two_block_tiling(*b);
  // Loop-B refuses the same tiling, with its two input channel blocks.
  EXPECT_EQ(b->initialize(false), -4);
}

TEST(NpuKernelDeconvLoopcTest, KernelSlicesMustDivideIntoPhases) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  const conv_layer odd{8, 8, 32, 16, 16, 32, 3, 3, 2, 0};
  // Unset means the whole kernel, so both rounds end up with a slice of 3, which stride 2 does not
  // divide.
  for (uint32_t slice : {npu_param_unset, 3u}) {
    auto k = make<npu_kernel_deconv_loopc_tnti>(odd);
    set_two_block_tiling(*k);
    k->set_param(NPU_PARAM_KX_SLICE, slice);
    k->set_param(NPU_PARAM_KY_SLICE, slice);
    EXPECT_EQ(k->initialize(false), -4) << slice;
  }
  // A slice of 2 divides, but cuts the kernel into two blocks.
  auto k = make<npu_kernel_deconv_loopc_tnti>(kTwoBlocks);
  set_two_block_tiling(*k);
  k->set_param(NPU_PARAM_KX_SLICE, 2);
  EXPECT_EQ(k->initialize(false), -4);
}

TEST(NpuKernelDeconvLoopcTest, ParameterSpaceSplitsChannelsWithOneOutputBuffer) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  auto k = make<npu_kernel_deconv_loopc_tnti>({8, 8, 64, 16, 16, 64, 2, 2, 2, 0});
  const npu_param_space& space = k->get_param_space();
  ASSERT_FALSE(space.empty());
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_O_BUF), (std::set<uint32_t>{1}));
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_NI_SLICE), (std::set<uint32_t>{32, 64}));
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_KX_SLICE), (std::set<uint32_t>{2}));
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_KY_SLICE), (std::set<uint32_t>{2}));
  // 64 MACs pair only with 64-channel slices.
  for (const npu_param_value_set& set : space) {
    // Reading by position works because entry i of a set holds key i, which the loop below
    // verifies. Entry 9 is the MAC count and entry 3 the output channel slice.
    if (set[9].value == 64) {
      EXPECT_EQ(set[3].value, 64u);
    }
  }
  for (const npu_param_value_set& set : space) {
    ASSERT_EQ(set.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(set[i].key, i);
  }
}

// Output 20 wide at stride 2 with x-tiling: 8 overshoots by 4, the most
// the rule allows; 14 to 18 overshoot by more.
TEST(NpuKernelDeconvLoopcTest, OvershootRuleAdmitsTwiceTheStride) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make<npu_kernel_deconv_loopc_tnti>({10, 8, 32, 20, 16, 32, 2, 2, 2, 0});
  k->enable_xtiling(true);
  // Four tiles of 6, three of 8 and two of 12 all cover 24 columns, 4 too many. Two tiles of 14
  // would cover 28, which is 8 too many.
  EXPECT_EQ(kernel_test::values_of(k->get_param_space(), NPU_PARAM_XOUT_SLICE),
            (std::set<uint32_t>{2, 4, 6, 8, 10, 12, 20}));
}

TEST(NpuKernelDeconvLoopcTest, RankKeepsNoOffset) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    uint32_t i_buf, k_buf, rank;
  };
  // Halving either buffer count doubles the rank: all three cases fit 400 / (i_buf * k_buf).
  for (const Case& c : {Case{2, 2, 100}, Case{2, 1, 200}, Case{1, 1, 400}}) {
    auto k = make<npu_kernel_deconv_loopc_tnti>(kTwoBlocks);
    set_two_block_tiling(*k);
    k->set_param(NPU_PARAM_I_BUF, c.i_buf);
    k->set_param(NPU_PARAM_K_BUF, c.k_buf);
    ASSERT_EQ(k->initialize(false), 0);
    npu_mem_model mem;
    EXPECT_EQ(k->get_perf(mem).rank, c.rank) << c.i_buf << " " << c.k_buf;
  }
}

// 5 x 5 input windows of 32 channels (800 bytes) in two channel blocks;
// weight blocks of 16384 bytes re-read per tile, their strides wrapping at
// 65536 on hardware 1.1.
TEST(NpuKernelDeconvLoopcTest, CalProgramAccumulatesOverChannelBlocks) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make<npu_kernel_deconv_loopc_tnti>(kTwoBlocks);
  set_two_block_tiling(*k);
  npu_cal_section* cal = kernel_test::build_cal(*k, 32);
  ASSERT_NE(cal, nullptr);

  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  // Outermost loop first, as count and stride. A window of 800 bytes makes 1600 per tile over both
  // channel blocks, 3200 per row of two tiles and 6400 in all. The phase loops 9 and 10 have
  // stride 0 because every phase reads the same window.
  kernel_test::expect_loops(in, {{1, 6400}, {2, 3200}, {2, 1600}, {2, 800}, {2, 160}, {2, 32},
                                 {1, 800}, {1, 32}, {1, 0}, {2, 0}, {2, 0}, {4, 160}, {4, 32}});
  // Steps on one window: 2 x 2 sub-kernel positions, 2 x 2 phases and 4 x 4 sub-tile pixels.
  EXPECT_EQ(in->iter_cnt_max, 256u);
  EXPECT_EQ(in->iter_reset_loop, 13);
  const npu_cal_data_source* w = cal->data_source(NPU_CAL_SOURCE_KERNEL);
  // Two weight blocks make 32768 bytes per tile. The stride for a row of two tiles would be 65536
  // and the one outside it 131072; both wrap to 0.
  kernel_test::expect_loops(w, {{1, 0}, {2, 0}, {2, 32768}, {2, 16384}, {2, 2048}, {2, 1024},
                                {1, 4096}, {1, 1024}, {2, 8192}, {2, 4096}});
  // One 4x4 weight block: 2 x 2 sub-kernel positions in 2 x 2 phases.
  EXPECT_EQ(w->iter_cnt_max, 16u);
  for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
    const npu_cal_data_source* p = cal->data_source(type);
    // The 28 is psum_count, 4 tiles of 7, at stride 0 because the same buffer is reused. Each
    // phase keeps its 4 x 4 sub-tile in one piece: 128 bytes per pixel, 512 per row, 2048 per
    // phase.
    kernel_test::expect_loops(
        p, {{1, 0}, {28, 0}, {1, 128}, {2, 4096}, {2, 2048}, {4, 512}, {4, 128}});
    EXPECT_FALSE(p->rollover);
  }
  // The output, unlike the partial sums, interleaves the phases. They start one pixel (32 bytes)
  // or one row (256 bytes) apart, and neighbouring pixels of a phase lie two pixels (64) or two
  // rows (512) apart. The four tiles share one buffer, hence the outer stride 0.
  kernel_test::expect_loops(cal->data_source(NPU_CAL_SOURCE_OUTPUT),
                            {{4, 0}, {1, 2048}, {1, 256}, {2, 256}, {2, 32}, {4, 512}, {4, 64}});

  // Accumulation loops 3 to 7, sub-tile pixels 11 and 12.
  const npu_cal_data_loader* bias = cal->data_loader(NPU_CAL_SOURCE_BIAS);
  // One condition per accumulation loop, 3 to 7; their counts 2 x 2 x 2 x 1 x 1 give the 8 steps
  // of a tile.
  ASSERT_EQ(bias->entry[0].predicate.count, 5u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[4].loop, 7u);
  const npu_cal_data_operator* op = cal->data_operator();
  ASSERT_EQ(op->entry[0].predicate.count, 5u);
  EXPECT_EQ(op->entry[0].predicate.conditions[0].condition, npu_cal_loop_condition::kLast);
  EXPECT_EQ(op->entry[1].predicate.conditions[0].loop, 11u);
  EXPECT_EQ(op->entry[1].predicate.conditions[1].loop, 12u);
  EXPECT_TRUE(op->entry[2].predicate.neg);
}

// The parameter pairs a hardware version with the alignment handed to the candidate builder.
class DeconvEndToEndTest : public testing::TestWithParam<std::pair<npu_version, uint32_t>> {};

// Every candidate the search keeps, of both deconvolution kernels the
// target creates, builds sections the assembler takes.
TEST_P(DeconvEndToEndTest, EveryViableCandidateBuilds) {
  npu_hw_scope hw(GetParam().first);
  const conv_layer layers[] = {
      kTwoBlocks,
      {8, 8, 32, 16, 16, 32, 4, 4, 2, 0},
      {10, 10, 96, 20, 20, 64, 2, 2, 2, 0},
  };
  for (const conv_layer& layer : layers) {
    uint32_t built_b = 0;
    uint32_t built_c = 0;
    kernel_test::build_every_viable_candidate(
        [&layer] { return make<npu_kernel_deconv_loopb_tnti>(layer); }, layer.out_no,
        GetParam().second, built_b);
    kernel_test::build_every_viable_candidate(
        [&layer] { return make<npu_kernel_deconv_loopc_tnti>(layer); }, layer.out_no,
        GetParam().second, built_c);
    // Without these counts the test would also pass if the search kept no candidate and nothing
    // was built.
    EXPECT_GT(built_b, 0u) << layer.in_ni;
    EXPECT_GT(built_c, 0u) << layer.in_ni;
  }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, DeconvEndToEndTest,
                         testing::Values(std::pair<npu_version, uint32_t>{NPU_VERSION_1_1, 16},
                                         std::pair<npu_version, uint32_t>{NPU_VERSION_2_0, 32}));

}  // namespace
