#include <gtest/gtest.h>

#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;
using kernel_test::expect_loops;


void set_tiling(npu_kernel& k, uint32_t xs, uint32_t ys, uint32_t i_buf, uint32_t k_buf,
                uint32_t o_buf, uint32_t macs) {
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, xs}, {1, ys}, {2, 32}, {3, 32},
                            {6, i_buf}, {7, k_buf}, {8, o_buf}, {9, macs}}) {
    k.set_param(key, value);
  }
}

npu_cal_section* build(npu_kernel& k) {
  EXPECT_EQ(k.initialize(false), 0);
  kernel_test::place(k, 32);
  EXPECT_EQ(k.initialize(true), 0);
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  return obj.cal;
}

// The 4x4 3x3 layer in one 4x4 tile: 6x6 input tiles of 32 channels, nine
// MAC passes, partial sums at 128 behind the 32 biases, the output behind
// 16 x 32 partial sums of 4 bytes.
TEST(NpuKernelConvLoopbCalTest, SourcesOfAMultiPassTile) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_loopb({4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
  set_tiling(*k, 4, 4, 8, 4, 4, 32);
  npu_cal_section* cal = build(*k);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->getName(), "conv1_cal");

  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  expect_loops(in, {{1, 1152}, {1, 1152}, {1, 1152}, {1, 1152}, {1, 576}, {1, 1152}, {1, 32},
                    {1, 32}, {3, 192}, {3, 32}, {1, 0}, {4, 192}, {4, 32}});
  EXPECT_EQ(in->mem_sel, 2u);
  EXPECT_EQ(in->sync_buffer_count, 8u);
  EXPECT_TRUE(in->lm_en);
  EXPECT_EQ(in->iter_cnt_max, 3u * 3 * 4 * 4);
  EXPECT_EQ(in->iter_reset_loop, 13);
  EXPECT_EQ(in->data_width, 8u);
  EXPECT_EQ(in->offset, -128);
  EXPECT_EQ(cal->main_source(), NPU_CAL_SOURCE_INPUT);

  const npu_cal_data_source* w = cal->data_source(NPU_CAL_SOURCE_KERNEL);
  expect_loops(w, {{1, 9216}, {1, 0}, {1, 0}, {1, 9216}, {3, 3072}, {3, 1024}, {1, 1024}});
  EXPECT_EQ(w->mem_sel, 1u);
  EXPECT_EQ(w->iter_cnt_max, 9u);

  expect_loops(cal->data_source(NPU_CAL_SOURCE_BIAS), {{1, 128}, {1, 0}, {1, 128}, {16, 0}});
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_PRELU), nullptr);

  for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
    const npu_cal_data_source* p = cal->data_source(type);
    expect_loops(p, {{1, 0}, {8, 0}, {1, 128}, {4, 512}, {4, 128}});
    EXPECT_EQ(p->init, 128u);
    EXPECT_TRUE(p->sync_en);
    EXPECT_FALSE(p->lm_en);
    EXPECT_EQ(p->sync_buffer_count, 4u);
    EXPECT_EQ(p->quant, NPU_QUANT_TF32);
    EXPECT_TRUE(p->rollover);
    EXPECT_TRUE(p->alt_sync_flag);
    EXPECT_EQ(p->iter_cnt_max, 16u);
  }

  const npu_cal_data_source* out = cal->data_source(NPU_CAL_SOURCE_OUTPUT);
  expect_loops(out, {{1, 0}, {1, 512}, {1, 128}, {4, 128}, {4, 32}});
  EXPECT_EQ(out->init, 128u + 16 * 32 * 4);
  EXPECT_TRUE(out->rollover);
  EXPECT_EQ(out->offset, -7);

  // Loaders: bias on the first pass, partial sums on the others.
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_INPUT)->kind, 1u);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 0u);
  const npu_cal_data_loader* bias = cal->data_loader(NPU_CAL_SOURCE_BIAS);
  EXPECT_EQ(bias->kind, 6u);
  EXPECT_FALSE(bias->entry[0].predicate.neg);
  EXPECT_EQ(bias->entry[0].predicate.count, 7u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[0].loop, 3u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[6].loop, 9u);
  EXPECT_TRUE(cal->data_loader(NPU_CAL_SOURCE_PSUM_IN)->entry[0].predicate.neg);

  const npu_cal_data_operator* op = cal->data_operator();
  ASSERT_EQ(op->entry_count, 3);
  EXPECT_EQ(op->entry[0].kind, 10u);
  EXPECT_EQ(op->entry[0].op_a, 5u);
  EXPECT_EQ(op->entry[1].kind, 9u);
  EXPECT_TRUE(op->entry[1].save_op_b);
  EXPECT_EQ(op->entry[2].op_b, 5u);
  EXPECT_TRUE(op->entry[2].reuse_op_b);
  EXPECT_TRUE(op->entry[2].predicate.neg);
  EXPECT_EQ(op->entry[1].rnd_mode, 1);

  const npu_cal_activation* act = cal->activation(NPU_CAL_DEST_OUTPUT);
  ASSERT_EQ(act->entry_count, 1);
  EXPECT_EQ(act->entry[0].type, 2u);  // ReLU
  EXPECT_EQ(act->entry[0].scale, 1234u);
  EXPECT_EQ(act->entry[0].rnd2_val, 17u);
  EXPECT_EQ(act->entry[0].rnd1_val, 9u);
  EXPECT_EQ(act->entry[0].valid_count, 32u);
  EXPECT_TRUE(cal->activation(NPU_CAL_DEST_PSUM_OUT)->entry[0].predicate.neg);
  EXPECT_EQ(cal->data_store(NPU_CAL_DEST_PSUM_OUT)->op_imm, 4u);
  // The output stays the final destination, so the constant block exists.
  EXPECT_EQ(cal->final_dest(), NPU_CAL_DEST_OUTPUT);
}

TEST(NpuKernelConvLoopbCalTest, OnePassTileHasNoPartialSums) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  auto k = kernel_test::make_loopb({8, 8, 64, 8, 8, 32, 1, 1, 1, 0});
  set_tiling(*k, 8, 8, 2, 2, 2, 64);
  k->set_param(NPU_PARAM_NI_SLICE, 64);
  npu_cal_section* cal = build(*k);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_PSUM_IN), nullptr);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_PSUM_IN), nullptr);
  EXPECT_EQ(cal->activation(NPU_CAL_DEST_PSUM_OUT), nullptr);
  EXPECT_EQ(cal->final_dest(), NPU_CAL_DEST_OUTPUT);
  // 64 MACs on 2.0 take the wide loads and meard.
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_INPUT)->kind, 9u);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 11u);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_BIAS)->kind, 10u);
  EXPECT_EQ(cal->data_operator()->entry[1].kind, 11u);
  // On 2.0 strides wrap at the TCM's size: 8 x 8 x 64 input bytes stay.
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_INPUT)->loop[2].stride, 4096u);
}

TEST(NpuKernelConvLoopbCalTest, UnknownActivationConfiguresNoStore) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_loopb({8, 8, 32, 8, 8, 32, 1, 1, 1, 0});
  npu_activation_descriptor act;
  act.type = 4;
  k->configure_activation_data(act);
  set_tiling(*k, 8, 8, 2, 2, 2, 32);
  ASSERT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->initialize(true), -4);
  EXPECT_FALSE(k->is_initialized());
}

TEST(NpuKernelConvLoopbCalTest, CubicActivationTakesTheDescriptorWords) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_loopb({8, 8, 32, 8, 8, 32, 1, 1, 1, 0});
  const std::vector<uint8_t> lut0(32, 1), lut1(256, 2);
  npu_activation_descriptor act;
  act.type = NPU_ACTIVATION_CUBIC;
  act.cubic = {11, 0x12345, 13, 0x1FFFF, 0x1FF, -20, &lut0, &lut1};
  k->configure_activation_data(act);
  set_tiling(*k, 8, 8, 2, 2, 2, 32);
  npu_cal_section* cal = build(*k);
  ASSERT_NE(cal, nullptr);
  const npu_cal_activation_entry& e = cal->activation(NPU_CAL_DEST_OUTPUT)->entry[0];
  EXPECT_EQ(e.type, 6u);
  EXPECT_EQ(e.rnd1_val, 11u);
  EXPECT_EQ(e.alpha, 0x2345);
  EXPECT_EQ(e.k_val, 13u);
  EXPECT_EQ(e.scale, 0xFFFFu);
  EXPECT_EQ(e.rnd2_val, 0xFFu);
  EXPECT_EQ(e.out_offset, -20);
  EXPECT_EQ(cal->lut0(), &lut0);
  EXPECT_EQ(cal->lut1(), &lut1);
}

}  // namespace

namespace {

TEST(NpuKernelConvLoopbCalTest, CoefficientsSitBehindTheBiasesAndFeedTheFirstEntry) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_loopb({4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
  k->config_data(NPU_DATA_COEFF, kernel_test::tensor(1, 1, 1, 32, NPU_QUANT_TF8, 0, 1.0));
  set_tiling(*k, 4, 4, 2, 2, 1, 32);
  npu_cal_section* cal = build(*k);
  ASSERT_NE(cal, nullptr);
  // 32 four-byte biases, then 32 one-byte coefficients, then partial sums.
  const npu_cal_data_source* prelu = cal->data_source(NPU_CAL_SOURCE_PRELU);
  ASSERT_NE(prelu, nullptr);
  EXPECT_EQ(prelu->init, 128u);
  expect_loops(prelu, {{1, 32}, {4, 0}, {1, 32}, {4, 0}});
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_PSUM_IN)->init, 160u);
  EXPECT_EQ(cal->data_operator()->entry[0].op_a, 3u);
  const npu_cal_data_loader* loader = cal->data_loader(NPU_CAL_SOURCE_PRELU);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->entry[0].predicate.count, 4u);
  EXPECT_EQ(loader->entry[0].tag, 0);
}

}  // namespace
