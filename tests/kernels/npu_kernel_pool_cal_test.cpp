// The compute-array records of the pool kernel's four operations, for the
// chosen tile of each example layer.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kernels/kernel_search_driver.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_kernel_pool.h"
#include "kernels/pool_layer_fixture.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::expect_loops;
using kernel_test::pool_layer;

// "!" for a negated predicate, then loop:condition pairs.
std::string text(const npu_cal_ins_predicate& p) {
  std::ostringstream os;
  os << (p.neg ? "!" : "") << "{";
  for (uint32_t i = 0; i < p.count; ++i) {
    os << (i ? "," : "") << p.conditions[i].loop << ":" << p.conditions[i].condition;
  }
  os << "}";
  return os.str();
}

// "tag kind a b c intlv predicate" per operator entry.
std::string text(const npu_cal_data_operator& op) {
  std::ostringstream os;
  for (int32_t i = 0; i < op.entry_count; ++i) {
    const npu_cal_operator_entry& e = op.entry[i];
    os << e.tag << " " << e.kind << " " << e.op_a << " " << e.op_b << " " << e.op_c << " "
       << e.op_c_intlv << " " << static_cast<int>(e.rnd_mode) << " " << text(e.predicate) << "\n";
  }
  return os.str();
}

// The kernel after the search and a final build, on the version in force.
std::unique_ptr<npu_kernel_pool> built(const pool_layer& l) {
  auto k = kernel_test::make_pool(l);
  npu_mem_model mem;
  const kernel_test::search_result r = kernel_test::run_search(*k, mem);
  EXPECT_GE(r.best, 0);
  kernel_test::place_pool(*k);
  EXPECT_EQ(k->initialize(true), 0);
  return k;
}

const npu_cal_section& cal_of(npu_kernel_pool& k) {
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  return *obj.cal;
}

class NpuKernelPoolCalTest : public testing::TestWithParam<npu_version> {};

// 4x2 PReLU, tile 4x2: 16-bit input lanes (the slopes are 16-bit), so 16
// channels per step in two steps.
TEST_P(NpuKernelPoolCalTest, PreluReadsTheSlopeAtTheLastTapAndMaxPools) {
  npu_hw_scope hw(GetParam());
  auto k = built({NPU_OP_MAX_POOL, 4, 2, 32, 4, 2, 1, 1, 1, 0, false, true});
  const npu_cal_section& cal = cal_of(*k);
  const uint32_t bufs = GetParam() == NPU_VERSION_1_1 ? 8 : 16;

  const npu_cal_data_source* in = cal.data_source(NPU_CAL_SOURCE_INPUT);
  expect_loops(in, {{1, 512}, {1, 512}, {2, 256}, {4, 64}, {2, 32}, {1, 256}, {1, 64}});
  EXPECT_EQ(in->mem_sel, 1u);
  EXPECT_EQ(in->data_width, 16u);
  EXPECT_EQ(in->sync_buffer_count, bufs);
  EXPECT_EQ(in->iter_cnt_max, 16u);
  EXPECT_EQ(in->iter_cnt_done_sync, 16u);
  EXPECT_EQ(in->iter_cnt_check_sync, 0u);
  EXPECT_EQ(in->iter_reset_loop, 2);

  const npu_cal_data_source* slope = cal.data_source(NPU_CAL_SOURCE_PRELU);
  expect_loops(slope, {{1, 64}, {2, 0}, {4, 0}, {2, 32}});
  EXPECT_EQ(slope->mem_sel, 0u);
  EXPECT_FALSE(slope->sync_en);
  EXPECT_EQ(slope->data_width, 16u);
  EXPECT_EQ(slope->quant, static_cast<uint32_t>(NPU_QUANT_TF16));
  EXPECT_FALSE(slope->is_signed);
  EXPECT_EQ(slope->iter_cnt_max, 0u);
  EXPECT_EQ(cal.data_source(NPU_CAL_SOURCE_KERNEL), nullptr);

  const npu_cal_data_source* out = cal.data_source(NPU_CAL_SOURCE_OUTPUT);
  expect_loops(out, {{1, 256}, {1, 256}, {2, 128}, {4, 32}, {2, 16}});
  EXPECT_EQ(out->iter_cnt_max, 16u);
  EXPECT_EQ(out->sync_buffer_count, bufs);
  // Every source carries the input's kind and signedness, with the zero
  // point of the item it reads.
  EXPECT_EQ(out->quant, static_cast<uint32_t>(NPU_QUANT_TF8));
  EXPECT_EQ(out->offset, -7);
  EXPECT_FALSE(out->is_signed);

  ASSERT_NE(cal.data_loader(NPU_CAL_SOURCE_INPUT), nullptr);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_INPUT)->kind, 1u);
  ASSERT_NE(cal.data_loader(NPU_CAL_SOURCE_PRELU), nullptr);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_PRELU)->kind, 1u);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_KERNEL), nullptr);

  ASSERT_NE(cal.data_operator(), nullptr);
  EXPECT_EQ(text(*cal.data_operator()),
            "0 10 3 5 5 0 0 {5:1,6:1}\n"
            "1 1 0 5 5 0 1 {5:0,6:0}\n"
            "1 0 0 5 5 0 1 !{5:0,6:0}\n");

  const npu_cal_activation* act = cal.activation(NPU_CAL_DEST_OUTPUT);
  ASSERT_NE(act, nullptr);
  ASSERT_EQ(act->entry_count, 1);
  const npu_cal_activation_entry& e = act->entry[0];
  EXPECT_EQ(e.type, 3u);
  EXPECT_EQ(text(e.predicate), "{5:1,6:1}");
  EXPECT_EQ(e.prelu_source, 3u);
  EXPECT_EQ(e.rnd1_val, 9u);
  EXPECT_EQ(e.valid_count, 16u);
  EXPECT_EQ(e.scale, 1234u);
  EXPECT_EQ(e.rnd2_val, 17u);
  EXPECT_EQ(e.scale_sel, 1);
  EXPECT_EQ(e.out_sgnd_en, 0);
  ASSERT_NE(cal.data_store(NPU_CAL_DEST_OUTPUT), nullptr);
  EXPECT_EQ(cal.data_store(NPU_CAL_DEST_OUTPUT)->op_imm, 0u);
  EXPECT_EQ(cal.final_dest(), static_cast<int32_t>(NPU_CAL_DEST_OUTPUT));
}

TEST_P(NpuKernelPoolCalTest, MaxPoolWithoutSlopesHasTwoComputeEntries) {
  npu_hw_scope hw(GetParam());
  auto k = built({NPU_OP_MAX_POOL, 4, 2, 32, 4, 2, 1, 1, 1, 0});
  const npu_cal_section& cal = cal_of(*k);
  EXPECT_EQ(text(*cal.data_operator()),
            "0 1 0 5 5 0 1 {5:0,6:0}\n"
            "0 0 0 5 5 0 1 !{5:0,6:0}\n");
  EXPECT_EQ(cal.data_source(NPU_CAL_SOURCE_PRELU), nullptr);
  EXPECT_EQ(cal.activation(NPU_CAL_DEST_OUTPUT)->entry[0].prelu_source, 5u);
  // 8-bit lanes: 32 channels a step.
  EXPECT_EQ(cal.activation(NPU_CAL_DEST_OUTPUT)->entry[0].valid_count, 32u);
  EXPECT_EQ(cal.data_store(NPU_CAL_DEST_OUTPUT)->op_imm, 1u);
}

// 4x4 to 8x8, tile 8x8: every input row and column is read for both
// output phases (the rate loops step by 0); the one weight per phase is
// never walked.
TEST_P(NpuKernelPoolCalTest, ScalingWithAOneByOneWindowHoldsItsWeights) {
  npu_hw_scope hw(GetParam());
  auto k = built({NPU_OP_SCALING, 4, 4, 32, 8, 8, 1, 1, 1, 0});
  const npu_cal_section& cal = cal_of(*k);
  const npu_cal_data_source* in = cal.data_source(NPU_CAL_SOURCE_INPUT);
  expect_loops(in, {{1, 512}, {1, 512}, {1, 512}, {4, 128}, {2, 0}, {4, 32}, {2, 0}, {1, 32},
                    {1, 128}, {1, 32}});
  EXPECT_EQ(in->mem_sel, 0u);
  EXPECT_EQ(in->iter_cnt_max, 64u);
  EXPECT_EQ(in->iter_cnt_check_sync, 0u);

  const npu_cal_data_source* w = cal.data_source(NPU_CAL_SOURCE_KERNEL);
  expect_loops(w, {{1, 0}, {1, 0}, {1, 0}, {4, 0}, {2, 0}, {4, 0}, {2, 0}, {1, 0}, {1, 0}, {1, 0}});
  EXPECT_EQ(w->mem_sel, 1u);
  EXPECT_FALSE(w->sync_en) << "the weights are fetched once";
  EXPECT_EQ(w->iter_cnt_max, 64u);
  EXPECT_EQ(w->iter_reset_loop, 3);

  expect_loops(cal.data_source(NPU_CAL_SOURCE_OUTPUT),
               {{1, 2048}, {1, 2048}, {8, 256}, {8, 32}, {1, 32}});
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_INPUT)->kind, 1u);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 4u);
  EXPECT_EQ(text(*cal.data_operator()),
            "0 2 0 1 5 1 1 {8:0,9:0}\n"
            "0 3 0 1 5 0 1 !{8:0,9:0}\n");
  EXPECT_EQ(text(cal.activation(NPU_CAL_DEST_OUTPUT)->entry[0].predicate), "{8:1,9:1}");
}

// 3x3 depthwise with padding 1 and a bias, tile 2x4: the bias is loaded
// on a window's first tap and enters as operand C; the output walks
// rounds of two tiles.
TEST_P(NpuKernelPoolCalTest, DepthwiseBiasEntersOnTheFirstTap) {
  npu_hw_scope hw(GetParam());
  auto k = built({NPU_OP_DEPTHWISE, 4, 4, 32, 4, 4, 3, 3, 1, 1, true});
  const npu_cal_section& cal = cal_of(*k);
  expect_loops(cal.data_source(NPU_CAL_SOURCE_INPUT),
               {{1, 1536}, {2, 768}, {4, 128}, {2, 32}, {1, 32}, {3, 128}, {3, 32}});
  EXPECT_EQ(cal.data_source(NPU_CAL_SOURCE_INPUT)->iter_cnt_max, 72u);

  const npu_cal_data_source* w = cal.data_source(NPU_CAL_SOURCE_KERNEL);
  expect_loops(w, {{1, 288}, {2, 0}, {4, 0}, {2, 0}, {1, 32}, {3, 96}, {3, 32}});
  EXPECT_EQ(w->iter_cnt_max, 144u);
  EXPECT_EQ(w->sync_buffer_count, 8u);
  EXPECT_EQ(w->iter_reset_loop, 7);

  const npu_cal_data_source* b = cal.data_source(NPU_CAL_SOURCE_BIAS);
  expect_loops(b, {{1, 128}, {4, 0}, {4, 0}, {1, 128}});
  EXPECT_EQ(b->data_width, 32u);
  EXPECT_EQ(b->quant, static_cast<uint32_t>(NPU_QUANT_TF32));
  EXPECT_EQ(b->mem_sel, 2u);
  EXPECT_EQ(b->iter_cnt_max, 0u);

  const npu_cal_data_source* out = cal.data_source(NPU_CAL_SOURCE_OUTPUT);
  expect_loops(out, {{1, 0}, {2, 256}, {4, 64}, {2, 32}, {1, 32}});
  EXPECT_EQ(out->init, 128u) << "behind the 32 biases";
  EXPECT_EQ(out->sync_buffer_count, 2u);
  EXPECT_EQ(out->iter_cnt_max, 8u);
  EXPECT_EQ(out->iter_reset_loop, 7);

  const npu_cal_data_loader* bias = cal.data_loader(NPU_CAL_SOURCE_BIAS);
  ASSERT_NE(bias, nullptr);
  EXPECT_EQ(bias->kind, GetParam() == NPU_VERSION_1_1 ? 6u : 10u);
  EXPECT_EQ(bias->entry[0].tag, 0);
  EXPECT_EQ(text(bias->entry[0].predicate), "{5:0,6:0}");
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_INPUT)->kind, 4u);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 4u);
  EXPECT_EQ(text(*cal.data_operator()),
            "0 9 0 1 2 1 1 {5:0,6:0}\n"
            "0 6 0 1 5 0 1 !{5:0,6:0}\n");
  // The accumulator of a depthwise window holds five more fraction bits.
  EXPECT_EQ(cal.activation(NPU_CAL_DEST_OUTPUT)->entry[0].rnd1_val, 9u + 5u);
}

// 2x2 average at stride 2, tile 2x2 over two channel blocks: the
// coefficient vector is read again for every tap.
TEST_P(NpuKernelPoolCalTest, AveragePoolMultipliesByItsCoefficients) {
  npu_hw_scope hw(GetParam());
  auto k = built({NPU_OP_AVERAGE_POOL, 4, 4, 64, 2, 2, 2, 2, 2, 0});
  const npu_cal_section& cal = cal_of(*k);
  expect_loops(cal.data_source(NPU_CAL_SOURCE_INPUT),
               {{2, 512}, {1, 512}, {2, 256}, {2, 64}, {1, 32}, {2, 128}, {2, 32}});
  const npu_cal_data_source* w = cal.data_source(NPU_CAL_SOURCE_KERNEL);
  expect_loops(w, {{1, 0}, {2, 0}, {16, 0}});
  EXPECT_EQ(w->iter_cnt_max, 33u);
  EXPECT_EQ(w->iter_cnt_done_sync, 1u);
  expect_loops(cal.data_source(NPU_CAL_SOURCE_OUTPUT),
               {{2, 128}, {1, 128}, {2, 64}, {2, 32}, {1, 32}});
  EXPECT_EQ(cal.data_source(NPU_CAL_SOURCE_OUTPUT)->iter_cnt_max, 4u);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 1u);
  EXPECT_EQ(text(*cal.data_operator()),
            "0 5 0 1 5 1 1 {5:0,6:0}\n"
            "0 6 0 1 5 0 1 !{5:0,6:0}\n");
}

// An average pool with padding carried as SCALING, 6x6 with a 3x3 window
// and padding 1, tile 6x6: one generated weight block per tile (9 taps per
// output pixel, 324 bytes, padded to whole DMA words), walked tap by tap
// and cycled in two buffers.
TEST_P(NpuKernelPoolCalTest, AverageModeWalksOneWeightBlockPerTile) {
  npu_hw_scope hw(GetParam());
  pool_layer l{NPU_OP_SCALING, 6, 6, 32, 6, 6, 3, 3, 1, 1};
  l.avg_mode = true;
  auto k = built(l);
  EXPECT_EQ(k->get_loop_order(), 5);
  const npu_cal_section& cal = cal_of(*k);
  const uint32_t block = GetParam() == NPU_VERSION_1_1 ? 336 : 352;
  const npu_cal_data_source* w = cal.data_source(NPU_CAL_SOURCE_KERNEL);
  expect_loops(w, {{1, block}, {1, block}, {1, block}, {6, 54}, {1, 54}, {6, 9}, {1, 9}, {1, 0},
                   {3, 3}, {3, 1}});
  EXPECT_TRUE(w->sync_en);
  EXPECT_EQ(w->sync_buffer_count, 2u);
  EXPECT_EQ(w->iter_cnt_max, 324u);
  expect_loops(cal.data_source(NPU_CAL_SOURCE_INPUT),
               {{1, 2048}, {1, 2048}, {1, 1536}, {6, 256}, {1, 0}, {6, 32}, {1, 0}, {1, 32},
                {3, 256}, {3, 32}});
}

INSTANTIATE_TEST_SUITE_P(BothVersions, NpuKernelPoolCalTest,
                         testing::Values(NPU_VERSION_1_1, NPU_VERSION_2_0));

}  // namespace
