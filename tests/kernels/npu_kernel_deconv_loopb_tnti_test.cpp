#include "kernels/npu_kernel_deconv_loopb_tnti.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

// A deconvolution configured as its target does: the layer's stride is the
// deconvolution stride, the crop window the whole output.
std::unique_ptr<npu_kernel_deconv_loopb_tnti> make_deconv(const conv_layer& l) {
  auto k = std::make_unique<npu_kernel_deconv_loopb_tnti>("deconv1");
  kernel_test::configure(*k, l);
  k->config_cropping_window(0, static_cast<int32_t>(l.out_x), 0, static_cast<int32_t>(l.out_y));
  return k;
}

TEST(NpuKernelDeconvLoopbTest, IdentifiesItself) {
  auto k = make_deconv({8, 8, 32, 16, 16, 32, 4, 4, 2, 0});
  EXPECT_STREQ(k->get_op_name(), "DECONV-LOOPB");
  EXPECT_EQ(k->get_implementation_id(), 1);
  EXPECT_EQ(k->get_op_type(), NPU_OP_DECONV);
}

// Output width 15 at stride 2: every slice overshoots, so nothing without
// x-tiling; with it, an overshoot of at most 4 admits 2, 4, 6, 8 and 16,
// the last reaching past the output width in one tile.
TEST(NpuKernelDeconvLoopbTest, OvershootRuleReachesPastTheOutputWidth) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_deconv({8, 8, 32, 15, 16, 32, 4, 4, 2, 0});
  EXPECT_TRUE(k->get_param_space().empty());
  k->enable_xtiling(true);
  EXPECT_EQ(kernel_test::values_of(k->get_param_space(), NPU_PARAM_XOUT_SLICE),
            (std::set<uint32_t>{2, 4, 6, 8, 16}));
}

TEST(NpuKernelDeconvLoopbTest, TilesAndKernelsMustDivideIntoPhases) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_deconv({8, 8, 32, 16, 16, 32, 4, 4, 4, 0});
  k->set_param(NPU_PARAM_O_BUF, 1);
  k->set_param(NPU_PARAM_XOUT_SLICE, 6);
  EXPECT_EQ(k->initialize(false), -4);
  k->set_param(NPU_PARAM_XOUT_SLICE, 8);
  EXPECT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->get_geometry().sub_xout_slice, 2u);
  EXPECT_EQ(k->get_geometry().sub_kx, 1u);

  // 3 is not a multiple of 2, yet the search does not test the kernel.
  auto odd = make_deconv({8, 8, 32, 16, 16, 32, 3, 3, 2, 0});
  EXPECT_FALSE(odd->get_param_space().empty());
  odd->set_param(NPU_PARAM_O_BUF, 1);
  EXPECT_EQ(odd->initialize(false), -4);
}

TEST(NpuKernelDeconvLoopbTest, OnePassTilesKeepNoPartialSums) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  // A 2x2 kernel at stride 2 has 1x1 sub-kernels: one pass of 32 channels.
  auto k = make_deconv({8, 8, 32, 16, 16, 32, 2, 2, 2, 0});
  k->set_param(NPU_PARAM_O_BUF, 1);
  ASSERT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->get_tiling().psum_count, 0u);
  auto multi = make_deconv({8, 8, 32, 16, 16, 32, 4, 4, 2, 0});
  multi->set_param(NPU_PARAM_O_BUF, 1);
  // The whole 16 x 16 output in one tile: 32768 partial-sum bytes behind
  // the biases overflow TCM 0.
  EXPECT_EQ(multi->initialize(false), -1);
  // 2x2 sub-kernels: four passes per 8 x 8 tile, three after the first.
  multi->set_param(NPU_PARAM_XOUT_SLICE, 8);
  multi->set_param(NPU_PARAM_YOUT_SLICE, 8);
  ASSERT_EQ(multi->initialize(false), 0);
  EXPECT_EQ(multi->get_tiling().psum_count, 4u * 3);
}

TEST(NpuKernelDeconvLoopbTest, PartialSumsSyncThroughTheFlagsOfTheVersion) {
  struct Case {
    npu_version version;
    uint32_t xout, yout, o_buf;
    int status;
    bool sync;
    uint32_t buffers;
  };
  // 8 x 2 x 32 / 32 = 16 channel groups; 10 x 2 x 32 / 32 = 20.
  const Case cases[] = {
      {NPU_VERSION_2_0, 8, 2, 1, 0, true, 16},
      {NPU_VERSION_1_1, 8, 2, 1, 0, true, 4},
      {NPU_VERSION_1_1, 8, 2, 8, -1, true, 0},
      {NPU_VERSION_1_1, 10, 2, 1, 0, false, 1},
  };
  for (const Case& c : cases) {
    npu_hw_scope hw(c.version);
    auto k = make_deconv({10, 8, 32, 20, 16, 32, 4, 4, 2, 0});
    k->set_param(NPU_PARAM_XOUT_SLICE, c.xout);
    k->set_param(NPU_PARAM_YOUT_SLICE, c.yout);
    k->set_param(NPU_PARAM_O_BUF, c.o_buf);
    EXPECT_EQ(k->initialize(false), c.status) << c.version << " " << c.xout << " " << c.o_buf;
    EXPECT_EQ(k->get_tiling().psum.enable_sync, c.sync);
    if (c.status == 0) {
      EXPECT_EQ(k->get_tiling().psum.sync_buf_count, c.buffers);
    }
  }
}

TEST(NpuKernelDeconvLoopbTest, SixtyFourMacsOnlyForUpToSixtyFourChannels) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  for (auto [channels, macs] : {std::pair<uint32_t, std::set<uint32_t>>{64, {64, 32}},
                                {100, {32}}}) {
    auto k = make_deconv({8, 8, channels, 16, 16, 32, 2, 2, 2, 0});
    EXPECT_EQ(kernel_test::values_of(k->get_param_space(), NPU_PARAM_NUM_MACS), macs)
        << channels;
  }
}

TEST(NpuKernelDeconvLoopbTest, UnknownActivationFailsTheBuild) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_deconv({8, 8, 32, 16, 16, 32, 4, 4, 2, 0});
  npu_activation_descriptor act;
  act.type = static_cast<npu_activation_type>(4);
  k->configure_activation_data(act);
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 8}, {1, 8}, {8, 1}}) {
    k->set_param(key, value);
  }
  ASSERT_EQ(k->initialize(false), 0);
  kernel_test::place(*k, 32);
  EXPECT_EQ(k->initialize(true), -4);
}

// 8 x 8 tiles of the stride-2 4x4 layer: 4 x 4 sub-tiles, 2 x 2 sub-kernels,
// 5 x 5 input windows of 32 channels (800 bytes), 2 x 2 tiles.
TEST(NpuKernelDeconvLoopbTest, CalSourcesWalkPhasesInsideTheTaps) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_deconv({8, 8, 32, 16, 16, 32, 4, 4, 2, 0});
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 8}, {1, 8}, {8, 1}}) {
    k->set_param(key, value);
  }
  npu_cal_section* cal = kernel_test::build_cal(*k, 32);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->getName(), "deconv1_cal");

  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  kernel_test::expect_loops(in, {{1, 3200}, {2, 1600}, {2, 800}, {2, 160}, {2, 32}, {1, 800},
                                 {1, 32}, {1, 0}, {2, 0}, {2, 0}, {4, 160}, {4, 32}});
  EXPECT_EQ(in->iter_cnt_max, 256u);
  EXPECT_EQ(in->iter_reset_loop, 12);
  const npu_cal_data_source* w = cal->data_source(NPU_CAL_SOURCE_KERNEL);
  kernel_test::expect_loops(w, {{1, 16384}, {2, 0}, {2, 0}, {2, 2048}, {2, 1024}, {1, 4096},
                                {1, 1024}, {2, 8192}, {2, 4096}});
  EXPECT_EQ(w->iter_cnt_max, 64u);
  for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
    const npu_cal_data_source* p = cal->data_source(type);
    kernel_test::expect_loops(
        p, {{1, 0}, {12, 0}, {1, 128}, {2, 4096}, {2, 2048}, {4, 512}, {4, 128}});
    EXPECT_TRUE(p->rollover);
    EXPECT_EQ(p->iter_cnt_max, 64u);
  }
  const npu_cal_data_source* out = cal->data_source(NPU_CAL_SOURCE_OUTPUT);
  kernel_test::expect_loops(
      out, {{4, 0}, {1, 2048}, {1, 256}, {2, 256}, {2, 32}, {4, 512}, {4, 64}});
  EXPECT_EQ(out->iter_cnt_max, 64u);

  // Accumulation loops 3 to 6; sub-tile pixels 10 and 11.
  const npu_cal_data_loader* bias = cal->data_loader(NPU_CAL_SOURCE_BIAS);
  ASSERT_EQ(bias->entry[0].predicate.count, 4u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[0].loop, 3u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[3].loop, 6u);
  const npu_cal_data_operator* op = cal->data_operator();
  EXPECT_EQ(op->entry[0].predicate.conditions[0].loop, 10u);
  EXPECT_EQ(op->entry[0].predicate.conditions[1].loop, 11u);
  EXPECT_EQ(op->entry[1].rnd_val, 0u);
  EXPECT_EQ(cal->data_store(NPU_CAL_DEST_PSUM_OUT)->op_imm, 4u);
  EXPECT_EQ(cal->final_dest(), NPU_CAL_DEST_OUTPUT);
}

}  // namespace
