/*
 * Tests the loop-C deconvolution that cuts its weights into one slice per y phase, concentrating
 * on what sets it apart from the loop-B form and from plain loop-C. Each test makes a kernel for a
 * small layer, sets slices by numbered key and then either checks the tiling from
 * initialize(false) or builds the CAL section and counts its loops. The last test looks only at
 * the candidates of the parameter search.
 */
#include "kernels/npu_kernel_deconv_loopc_tnti_numkxky.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

std::unique_ptr<npu_kernel_deconv_loopc_tnti_numkxky> make_numkxky(const conv_layer& l) {
  return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti_numkxky>(l);
}

// Stride 2 splits the 4x4 kernel into 2x2 sub-kernels, so a tile takes several passes and needs
// partial sums.
const conv_layer kLayer{8, 8, 32, 16, 16, 32, 4, 4, 2, 0};

// Keys 0 and 1 make the whole 16 x 16 output one tile; a test wanting smaller tiles overrides them
// afterwards.
void set_slices(npu_kernel& k, uint32_t kx_slice, uint32_t ky_slice, uint32_t o_buf = 1) {
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 16}, {1, 16}, {4, kx_slice},
                            {5, ky_slice}, {8, o_buf}}) {
    k.set_param(key, value);
  }
}

// 16 x 16 x 32 / 32 = 256 channel groups: unsynchronised partial sums.
TEST(NpuKernelDeconvLoopcNumkxkyTest, PartialSumsKeepOneOutputBufferAndOneChannelBlock) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_numkxky(kLayer);
  set_slices(*k, 4, 2, 4);
  // Four output buffers were requested, but without synchronised partial sums the kernel falls
  // back to one and still succeeds.
  ASSERT_EQ(k->initialize(false), 0);
  EXPECT_FALSE(k->get_tiling().psum.enable_sync);
  EXPECT_EQ(k->get_tiling().output.sync_buf_count, 1u);
  auto blocks = make_numkxky({8, 8, 64, 16, 16, 32, 4, 4, 2, 0});
  set_slices(*blocks, 4, 2);
  // Slices of 32 cut the 64 input channels into two blocks, which this form refuses.
  blocks->set_param(NPU_PARAM_NI_SLICE, 32);
  EXPECT_EQ(blocks->initialize(false), -4);
  // Partial sums synchronised through the flags (8 x 2 x 32 / 32 = 16
  // groups) are not supported by this form.
  auto small = make_numkxky(kLayer);
  set_slices(*small, 4, 2);
  small->set_param(NPU_PARAM_XOUT_SLICE, 8);
  small->set_param(NPU_PARAM_YOUT_SLICE, 2);
  EXPECT_EQ(small->initialize(false), -4);
}

TEST(NpuKernelDeconvLoopcNumkxkyTest, OnePassHasNoPartialSumSources) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  // 2x2 kernel at stride 2: 1x1 sub-kernels, one step of 32 channels.
  auto k = make_numkxky({8, 8, 32, 16, 16, 32, 2, 2, 2, 0});
  // One kernel row per slice gives two slices, one for each y phase of stride 2.
  set_slices(*k, 2, 1);
  npu_cal_section* cal = kernel_test::build_cal(*k, 32);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(k->get_tiling().psum_count, 0u);
  // A single pass has nothing to carry over, so the source, loader and store of partial sums must
  // all be absent, not merely empty.
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_PSUM_IN), nullptr);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_PSUM_IN), nullptr);
  EXPECT_EQ(cal->data_store(NPU_CAL_DEST_PSUM_OUT), nullptr);
  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->loop_count, 15);
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_KERNEL)->loop_count, 12);
  // Accumulation loops 3, 6, 7, 8 and 9: the weight slices lie outside.
  const npu_cal_data_loader* bias = cal->data_loader(NPU_CAL_SOURCE_BIAS);
  ASSERT_EQ(bias->entry[0].predicate.count, 5u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[0].loop, 3u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[1].loop, 6u);
  // Loop 13 is the first of the two innermost of the 15 input loops, which walk the pixels.
  EXPECT_EQ(cal->data_operator()->entry[1].predicate.conditions[0].loop, 13u);
}

TEST(NpuKernelDeconvLoopcNumkxkyTest, TileWidthsDivideTheOutputWhateverXTilingSays) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_numkxky({10, 8, 32, 20, 16, 32, 2, 2, 2, 0});
  k->enable_xtiling(true);
  const std::set<uint32_t> xs = kernel_test::values_of(k->get_param_space(), NPU_PARAM_XOUT_SLICE);
  // These are the even divisors of 20. Plain loop-C also admits 6, 8 and 12 for this layer when
  // x-tiling is on.
  EXPECT_EQ(xs, (std::set<uint32_t>{2, 4, 10, 20}));
}

}  // namespace
