#include "kernels/npu_kernel_conv_loopc_tnti_kxky.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;
using kernel_test::expect_loops;
using kernel_test::values_of;
using kernel_test::make_loopb;
using kernel_test::make_loopc;

using key_value = std::pair<uint32_t, uint32_t>;


uint32_t value_of(const npu_param_value_set& set, uint32_t key) {
  for (const npu_param_value& p : set) {
    if (p.key == key) return p.value;
  }
  return npu_param_unset;
}

void set_all(npu_kernel& k, std::initializer_list<key_value> pairs) {
  for (auto [key, value] : pairs) k.set_param(key, value);
}

// The keys of a 4x4 tile of 32 channels with a one-row kernel strip.
void set_strip_tiling(npu_kernel& k) {
  set_all(k, {{0, 4}, {1, 4}, {2, 32}, {3, 32}, {4, 3}, {5, 1}, {6, 2}, {7, 2}, {8, 4}, {9, 32}});
}

TEST(NpuKernelConvLoopcTest, IdentifiesItselfAndPlacesTheItems) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_loopc({8, 8, 32, 8, 8, 32, 3, 3, 1, 1});
  EXPECT_STREQ(k->get_op_name(), "CONVOLUTION-LOOPC");
  EXPECT_EQ(k->get_implementation_id(), 3);
  set_strip_tiling(*k);
  ASSERT_EQ(k->initialize(false), 0);
  const npu_conv_tnti_tiling& t = k->get_tiling();
  EXPECT_EQ(t.input.tcm, 2);
  EXPECT_EQ(t.weight.tcm, 0);
  EXPECT_EQ(t.output.tcm, 1);
  EXPECT_EQ(t.psum.tcm, 1);
  // Coefficients sit behind the biases even when unconfigured.
  EXPECT_EQ(t.coeff.tcm_addr, 128u);
}

// One candidate per xs, ys, ns, ni_slice and kernel strip; every set
// carries the whole kernel width and keys in the table's order.
TEST(NpuKernelConvLoopcTest, ParameterSpaceSplitsChannelsAndKernelRows) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_loopc({8, 8, 96, 8, 8, 32, 3, 3, 1, 1});
  const npu_param_space& space = k->get_param_space();
  ASSERT_FALSE(space.empty());
  // 2 does not divide 3.
  EXPECT_EQ(values_of(space, NPU_PARAM_KY_SLICE), (std::set<uint32_t>{1, 3}));
  EXPECT_EQ(values_of(space, NPU_PARAM_KX_SLICE), (std::set<uint32_t>{3}));
  // 64 does not divide 96.
  EXPECT_EQ(values_of(space, NPU_PARAM_NI_SLICE), (std::set<uint32_t>{32, 96}));
  const uint32_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const npu_param_value_set& set : space) {
    ASSERT_EQ(set.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(set[i].key, order[i]);
  }
  // Output height 8 admits 1 to 5 and 8 (at most two padding rows).
  EXPECT_EQ(values_of(space, NPU_PARAM_YOUT_SLICE), (std::set<uint32_t>{1, 2, 3, 4, 5, 8}));
}

TEST(NpuKernelConvLoopcTest, SixtyFourMacsPairOnlyWithSixtyFourChannelSlices) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  auto k = make_loopc({8, 8, 128, 8, 8, 32, 3, 3, 1, 1});
  std::set<uint32_t> slices64, slices32;
  for (const npu_param_value_set& set : k->get_param_space()) {
    (value_of(set, NPU_PARAM_NUM_MACS) == 64 ? slices64 : slices32)
        .insert(value_of(set, NPU_PARAM_NI_SLICE));
  }
  EXPECT_EQ(slices64, (std::set<uint32_t>{64}));
  EXPECT_EQ(slices32, (std::set<uint32_t>{32, 64, 128}));
}

TEST(NpuKernelConvLoopcTest, StripsAndChannelBlocksAccumulateInOneTile) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  // One-row strips of a 3x3 window: three strips of three passes.
  auto k = make_loopc({4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
  set_strip_tiling(*k);
  ASSERT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->get_tiling().ky_blocks, 3u);
  EXPECT_EQ(k->get_tiling().psum_count, 8u);

  // 64 channels in two blocks of 32: 18 passes. Loop B refuses the split.
  auto c = make_loopc({4, 4, 64, 4, 4, 32, 3, 3, 1, 1});
  set_strip_tiling(*c);
  c->set_param(NPU_PARAM_KY_SLICE, 3);
  ASSERT_EQ(c->initialize(false), 0);
  EXPECT_EQ(c->get_tiling().ni_blocks, 2u);
  EXPECT_EQ(c->get_tiling().psum_count, 17u);
  auto b = make_loopb({4, 4, 64, 4, 4, 32, 3, 3, 1, 1});
  set_strip_tiling(*b);
  EXPECT_EQ(b->initialize(false), -4);
}

TEST(NpuKernelConvLoopcTest, SplitKernelWidthIsRefusedAfterItsLayoutsAreWritten) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_loopc({4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
  set_strip_tiling(*k);
  k->set_param(NPU_PARAM_KX_SLICE, 1);
  EXPECT_EQ(k->initialize(false), -1);
  npu_data_layout_descriptor w;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_WEIGHT, w), 0);
  ASSERT_EQ(w.dim_count, 9);
  EXPECT_EQ(w.dims[2].size, 1u);  // kx_slice
  EXPECT_EQ(w.dims[5].size, 3u);  // kx_blocks
}

TEST(NpuKernelConvLoopcTest, RankFollowsWeightAndInputBuffers) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  struct Case {
    uint32_t i_buf, k_buf, rank;
  };
  for (const Case& c : {Case{2, 2, 95}, Case{2, 1, 195}, Case{1, 2, 195}, Case{1, 1, 395}}) {
    auto k = make_loopc({8, 8, 32, 8, 8, 32, 1, 1, 1, 0});
    set_all(*k, {{0, 4}, {1, 4}, {2, 32}, {3, 32}, {6, c.i_buf}, {7, c.k_buf}, {8, 2}, {9, 32}});
    ASSERT_EQ(k->initialize(false), 0);
    npu_mem_model mem;
    const npu_perf_data& perf = k->get_perf(mem);
    EXPECT_EQ(perf.rank, c.rank) << c.i_buf << " " << c.k_buf;
    // Four tiles, each moving its output (512 bytes), input (512) and
    // weights (1024) once.
    EXPECT_EQ(perf.cycles, 4u * (512 + 512 + 1024));
  }
}

TEST(NpuKernelConvLoopcTest, AtMost16384OutputTiles) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  const std::pair<conv_layer, int> cases[] = {
      {{128, 128, 32, 128, 128, 32, 1, 1, 1, 0}, 0},
      {{113, 145, 32, 113, 145, 32, 1, 1, 1, 0}, -4},  // 16385 tiles
  };
  for (const auto& [layer, status] : cases) {
    auto k = make_loopc(layer);
    set_all(*k, {{0, 1}, {1, 1}, {2, 32}, {3, 32}, {6, 2}, {7, 2}, {8, 1}, {9, 32}});
    EXPECT_EQ(k->initialize(false), status) << layer.out_x;
    auto b = make_loopb(layer);
    set_all(*b, {{0, 1}, {1, 1}, {2, 32}, {3, 32}, {6, 2}, {7, 2}, {8, 1}, {9, 32}});
    EXPECT_EQ(b->initialize(false), 0) << "loop B has no tile limit";
  }
}

// Biases (128 bytes) and 32-channel partial sums of one tile fill the
// output TCM exactly at 511 pixels a tile (leaving no room for the output:
// -8), one row more is past it in the layout step (-1). Loop B's limit is
// the 32768 bytes of TCM 0.
TEST(NpuKernelConvLoopcTest, OutputTcmLayoutEndsAtItsCapacity) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    bool loopc;
    uint32_t x, y;
    int status;
  };
  const Case cases[] = {
      {true, 7, 73, -8}, {true, 8, 64, -1}, {false, 5, 51, -8}, {false, 4, 64, -1},
  };
  for (const Case& c : cases) {
    const conv_layer l{c.x, c.y, 32, c.x, c.y, 32, 3, 3, 1, 1};
    std::unique_ptr<npu_kernel_conv_tnti> k;
    if (c.loopc) {
      k = make_loopc(l);
    } else {
      k = make_loopb(l);
    }
    set_all(*k, {{0, c.x}, {1, c.y}, {2, 32}, {3, 32}, {6, 1}, {7, 1}, {8, 1}, {9, 32}});
    EXPECT_EQ(k->initialize(false), c.status) << c.loopc << " " << c.x << "x" << c.y;
  }
}

TEST(NpuKernelConvLoopcTest, ZeroWindowKeysAreRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  for (uint32_t key : {NPU_PARAM_KX_SLICE, NPU_PARAM_KY_SLICE}) {
    auto k = make_loopc({4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
    set_strip_tiling(*k);
    k->set_param(key, 0);
    EXPECT_EQ(k->initialize(false), -4) << key;
  }
}


// The 4x4 3x3 layer in one tile with one-row strips: 6x6 input tiles of 32
// channels (1152 bytes), weight strips of 3 x 32 x 32 bytes.
TEST(NpuKernelConvLoopcTest, CalProgramWalksStripsAndReadsWeightsPerTile) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_loopc({4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
  k->set_algo_config(NPU_ALGO_CONFIG_1, 5);
  set_strip_tiling(*k);
  ASSERT_EQ(k->initialize(false), 0);
  kernel_test::place(*k, 32);
  ASSERT_EQ(k->initialize(true), 0);
  npu_bin_obj obj;
  k->get_npu_obj(obj);
  npu_cal_section* cal = obj.cal;
  ASSERT_NE(cal, nullptr);

  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  expect_loops(in, {{1, 1152}, {1, 1152}, {1, 1152}, {1, 1152}, {3, 192}, {1, 96}, {1, 1152},
                    {1, 32}, {1, 192}, {3, 32}, {1, 0}, {4, 192}, {4, 32}});
  EXPECT_EQ(in->iter_cnt_max, 144u);
  const npu_cal_data_source* w = cal->data_source(NPU_CAL_SOURCE_KERNEL);
  expect_loops(w, {{1, 9216}, {1, 9216}, {1, 9216}, {1, 9216}, {3, 3072}, {1, 3072}, {1, 3072},
                   {1, 3072}, {3, 1024}, {1, 1024}});
  EXPECT_EQ(w->mem_sel, 0u);
  EXPECT_EQ(w->iter_cnt_max, 3u);
  for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
    EXPECT_FALSE(cal->data_source(type)->rollover);
  }
  const npu_cal_data_operator* op = cal->data_operator();
  ASSERT_EQ(op->entry_count, 3);
  EXPECT_EQ(op->entry[0].predicate.count, 6u);
  const uint32_t nop_loops[] = {3, 4, 6, 7, 8, 9};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(op->entry[0].predicate.conditions[i].loop, nop_loops[i]);
    EXPECT_EQ(op->entry[0].predicate.conditions[i].condition, npu_cal_loop_condition::kLast);
  }
  // Word 1 does not round this kernel.
  EXPECT_EQ(op->entry[1].rnd_val, 0u);
  EXPECT_EQ(op->entry[2].rnd_val, 0u);
  EXPECT_EQ(op->entry[1].rnd_mode, 1);
}

}  // namespace
