#include "kernels/npu_kernel_conv_loopb_tnti.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;
using kernel_test::values_of;
using kernel_test::make_loopb;


// The 4x4 3x3 layer of the end-to-end test.
const conv_layer k3x3_small{4, 4, 32, 4, 4, 32, 3, 3, 1, 1};

TEST(NpuKernelConvLoopbTest, OutputWidthAdmitsTilesWithAtMostOnePaddingColumnUnderXTiling) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  const conv_layer l{7, 10, 32, 7, 10, 32, 1, 1, 1, 0};
  auto k = make_loopb(l);
  EXPECT_EQ(values_of(k->get_param_space(), NPU_PARAM_XOUT_SLICE), (std::set<uint32_t>{1, 7}));
  // At most two padding rows: 7, 8 and 9 leave 4, 6 and 8.
  EXPECT_EQ(values_of(k->get_param_space(), NPU_PARAM_YOUT_SLICE),
            (std::set<uint32_t>{1, 2, 3, 4, 5, 6, 10}));
  k->enable_xtiling(true);
  EXPECT_EQ(values_of(k->get_param_space(), NPU_PARAM_XOUT_SLICE),
            (std::set<uint32_t>{1, 2, 4, 7}));
}

TEST(NpuKernelConvLoopbTest, MacCandidatesFollowModeVersionAndChannels) {
  struct Case {
    npu_version version;
    uint32_t in_ni;
    npu_quantization_type quant;
    std::set<uint32_t> macs;
  };
  const Case cases[] = {
      {NPU_VERSION_1_1, 64, NPU_QUANT_TF8, {32}},
      {NPU_VERSION_2_0, 32, NPU_QUANT_TF8, {32}},
      {NPU_VERSION_2_0, 33, NPU_QUANT_TF8, {64, 32}},
      {NPU_VERSION_2_0, 64, NPU_QUANT_TF8, {64, 32}},
      // 64 MACs need exactly 64 rounded channels.
      {NPU_VERSION_2_0, 96, NPU_QUANT_TF8, {32}},
      {NPU_VERSION_2_0, 64, NPU_QUANT_TF16, {16}},
  };
  for (const Case& c : cases) {
    npu_hw_scope hw(c.version);
    auto k = make_loopb({4, 4, c.in_ni, 4, 4, 32, 1, 1, 1, 0, c.quant});
    const npu_param_space& space = k->get_param_space();
    EXPECT_EQ(values_of(space, NPU_PARAM_NUM_MACS), c.macs) << c.version << " " << c.in_ni;
    if (c.macs.size() == 2) {
      // 64 comes first.
      EXPECT_EQ(space.front()[7].value, 64u);
    }
  }
}

TEST(NpuKernelConvLoopbTest, BufferCountsArePowersOfTwoOnlyOn11) {
  // A 20 x 10 tile of a 1x1 convolution over 32 channels is 6400 input
  // bytes, which TCM 2 holds five times.
  const conv_layer l{20, 10, 32, 20, 10, 32, 1, 1, 1, 0};
  for (auto [version, expected] : {std::pair<npu_version, uint32_t>{NPU_VERSION_2_0, 5},
                                   {NPU_VERSION_1_1, 4}}) {
    npu_hw_scope hw(version);
    auto k = make_loopb(l);
    bool found = false;
    for (const npu_param_value_set& set : k->get_param_space()) {
      if (set[0].value == 20 && set[1].value == 10) {
        EXPECT_EQ(set[4].key, NPU_PARAM_I_BUF);
        EXPECT_EQ(set[4].value, expected) << version;
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(NpuKernelConvLoopbTest, OnePassTilesKeepNoPartialSums) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_loopb({8, 8, 32, 8, 8, 32, 1, 1, 1, 0});
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 8}, {1, 8}, {2, 32}, {3, 32},
                            {6, 2}, {7, 2}, {8, 2}, {9, 32}}) {
    k->set_param(key, value);
  }
  ASSERT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->get_tiling().psum_count, 0u);
  EXPECT_EQ(k->get_tiling().output.sync_buf_count, 2u);
  // Output buffers start right behind the 32 biases.
  EXPECT_EQ(k->get_tiling().output.tcm_addr, 128u);

  // 2^31 + 1 columns: the input tile of 2 buffers wraps to a small number
  // in 32 bits, and must still overflow TCM 2.
  k->set_param(NPU_PARAM_XOUT_SLICE, 0x80000001u);
  EXPECT_EQ(k->initialize(false), -8);
}

TEST(NpuKernelConvLoopbTest, RankFollowsInputBuffersPartialSumSyncAndMacs) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  struct Case {
    conv_layer layer;
    uint32_t i_buf, macs;
    uint32_t rank;
  };
  const Case cases[] = {
      {{8, 8, 32, 8, 8, 32, 1, 1, 1, 0}, 2, 32, 95},   // one pass: no partial sums
      {{8, 8, 32, 8, 8, 32, 1, 1, 1, 0}, 1, 32, 195},  // single-buffered input
      {{4, 4, 32, 4, 4, 32, 3, 3, 1, 1}, 2, 32, 195},  // synchronised partial sums
      {{4, 4, 32, 4, 4, 32, 3, 3, 1, 1}, 1, 32, 395},  // both
      {{8, 8, 64, 8, 8, 32, 1, 1, 1, 0}, 2, 64, 45},   // 64 MACs, one pass
  };
  for (const Case& c : cases) {
    auto k = make_loopb(c.layer);
    k->set_param(NPU_PARAM_XOUT_SLICE, 4);
    k->set_param(NPU_PARAM_YOUT_SLICE, 4);
    k->set_param(NPU_PARAM_NI_SLICE, c.layer.in_ni);
    k->set_param(NPU_PARAM_I_BUF, c.i_buf);
    k->set_param(NPU_PARAM_K_BUF, 2);
    k->set_param(NPU_PARAM_O_BUF, 2);
    k->set_param(NPU_PARAM_NUM_MACS, c.macs);
    ASSERT_EQ(k->initialize(false), 0) << c.rank;
    npu_mem_model mem;
    EXPECT_EQ(k->get_perf(mem).rank, c.rank);
  }
}

// A tiling set from a tuning row, on the 4x4 3x3 layer, with one key
// changed; the expected status is the kernel's refusal.
TEST(NpuKernelConvLoopbTest, InvalidTilingsAreRefusedWithTheirCodes) {
  struct Case {
    const char* what;
    npu_version version;
    uint32_t key, value;
    int status;
  };
  const Case cases[] = {
      {"ni_slice below the input channels", NPU_VERSION_1_1, NPU_PARAM_NI_SLICE, 16, -4},
      {"zero output width", NPU_VERSION_1_1, NPU_PARAM_XOUT_SLICE, 0, -4},
      {"zero output buffers", NPU_VERSION_1_1, NPU_PARAM_O_BUF, 0, -4},
      {"zero MACs", NPU_VERSION_1_1, NPU_PARAM_NUM_MACS, 0, -4},
      {"MAC count the array lacks", NPU_VERSION_2_0, NPU_PARAM_NUM_MACS, 48, -4},
      {"64 MACs on 1.1", NPU_VERSION_1_1, NPU_PARAM_NUM_MACS, 64, -4},
      {"synchronised partial sums with 5 output buffers on 1.1", NPU_VERSION_1_1,
       NPU_PARAM_O_BUF, 5, -1},
      {"input buffers past TCM 2", NPU_VERSION_1_1, NPU_PARAM_I_BUF, 1000, -8},
      {"weight buffers past TCM 1", NPU_VERSION_1_1, NPU_PARAM_K_BUF, 8, -8},
      // 4 * 32 * 4 * 1024 partial-sum bytes behind the biases overflow TCM 0
      // in the layout step, before any buffer is counted.
      {"partial sums past TCM 0", NPU_VERSION_2_0, NPU_PARAM_NO_SLICE, 4096, -1},
      // 2^31 + 1 columns: the partial-sum area alone is past TCM 0.
      {"oversize partial-sum tile", NPU_VERSION_1_1, NPU_PARAM_XOUT_SLICE, 0x80000001u, -1},
  };
  for (const Case& c : cases) {
    npu_hw_scope hw(c.version);
    auto k = make_loopb(k3x3_small);
    for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 4}, {1, 4}, {2, 32}, {3, 32},
                              {6, 2}, {7, 2}, {8, 4}, {9, 32}}) {
      k->set_param(key, value);
    }
    k->set_param(c.key, c.value);
    EXPECT_EQ(k->initialize(false), c.status) << c.what;
  }
}

TEST(NpuKernelConvLoopbTest, OutputBuffersHaveNoDefault) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_loopb({8, 8, 32, 8, 8, 32, 1, 1, 1, 0});
  // Every other key falls back to its default; a one-pass tile takes its
  // output buffer count from key 8 alone.
  EXPECT_EQ(k->initialize(false), -4);
  k->set_param(NPU_PARAM_O_BUF, 1);
  EXPECT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->get_tiling().xout_slice, 8u);
  EXPECT_EQ(k->get_tiling().no_slice, 32u);
  EXPECT_EQ(k->get_tiling().input.sync_buf_count, 2u);
}

TEST(NpuKernelConvLoopbTest, ManyPartialSumPassesAreSplitIntoTwoLoops) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  // 1x1 tiles of a 3x3 window over 32 channels on a 256 x 64 map: 16384
  // tiles of 9 passes leave 131072 partial sums, split as 32768 x 4.
  auto k = make_loopb({256, 64, 32, 256, 64, 32, 3, 3, 1, 1});
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 1}, {2, 32}, {3, 32},
                            {6, 2}, {7, 2}, {8, 1}, {9, 32}}) {
    k->set_param(key, value);
  }
  // 16384 tiles make 16384 output rounds, below the 65536 limit.
  EXPECT_EQ(k->initialize(false), 0);
  EXPECT_EQ(k->get_tiling().psum_count, 131072u);
  EXPECT_EQ(k->get_tiling().psum_loop_inner, 32768u);
  EXPECT_EQ(k->get_tiling().psum_loop_outer, 4u);
}

}  // namespace
