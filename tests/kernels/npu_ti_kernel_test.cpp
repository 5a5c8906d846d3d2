// The per-channel family's shared tiling model, through its members.
#include "kernels/npu_ti_kernel.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graph/npu_log.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_mem_model.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/ti_layer_fixture.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::make_ti;
using kernel_test::ti_layer;

// Opens the protected steps of the base to the tests.
class probe_pool : public npu_ti_kernel_avg_pool {
 public:
  explicit probe_pool(npu_op_type op = NPU_OP_AVERAGE_POOL) : npu_ti_kernel_avg_pool("pool1", op) {}
  using npu_ti_kernel::initialize_layer_params;
  using npu_ti_kernel::layer_;
  using npu_ti_kernel::populate_buf_info;
  using npu_ti_kernel::tiled_;
};

// Keeps the order of the search and drops only adjacent repeats: 6, 6, 3 gives {6, 3}, but 2, 1, 2
// stays three entries. A comparison with the result therefore also checks that equal values stand
// together.
std::vector<uint32_t> values_of(const npu_param_space& space, uint32_t key) {
  std::vector<uint32_t> out;
  for (const npu_param_value_set& set : space) {
    for (const npu_param_value& p : set) {
      if (p.key == key && (out.empty() || out.back() != p.value)) out.push_back(p.value);
    }
  }
  return out;
}

// The keys are written as plain numbers in the callers. A key that is not in the list is not
// touched, so a second call on the same kernel adds to the first.
void set_params(npu_kernel& k, std::initializer_list<npu_param_value> params) {
  for (const npu_param_value& p : params) k.set_param(p.key, p.value);
}

// Six output columns: only whole divisions without x-tiling; with it one
// column of overhang is allowed (7), two or more are not (5 and 4).
TEST(NpuTiKernelTest, ColumnCandidatesFollowXTiling) {
  // A named local, so that it lives until the end of the test; an unnamed one would be gone at the
  // semicolon, before the kernels are made.
  npu_hw_scope hw(NPU_VERSION_1_1);
  const ti_layer l{6, 6, 32, 6, 6, 1, 1};
  auto plain = make_ti<npu_ti_kernel_avg_pool>(l, "pool1", NPU_OP_AVERAGE_POOL);
  // Slices of 6, 3, 2 and 1 columns cut the six output columns into 1, 2, 3 and 6 equal tiles.
  EXPECT_EQ(values_of(plain->get_param_space(), NPU_PARAM_XOUT_SLICE),
            (std::vector<uint32_t>{6, 3, 2, 1}));
  auto tiled = make_ti<npu_ti_kernel_avg_pool>(l, "pool1", NPU_OP_AVERAGE_POOL);
  // Has to come before get_param_space(), whose candidates depend on it.
  tiled->enable_xtiling(true);
  // One tile of 7 runs one column past the output. Two tiles of 5 cover 10 columns, 4 too many,
  // and two of 4 cover 8, 2 too many, so neither is listed.
  EXPECT_EQ(values_of(tiled->get_param_space(), NPU_PARAM_XOUT_SLICE),
            (std::vector<uint32_t>{7, 6, 3, 2, 1}));
}

// MAC16 candidates (even columns only) come first where they exist.
TEST(NpuTiKernelTest, DepthwiseModesByVersion) {
  // A 3x3 kernel with stride 1 and a padding of 1 keeps the 6x6 size.
  const ti_layer l{6, 6, 32, 6, 6, 3, 3, 1, 1, NPU_QUANT_TF8, true};
  {
    npu_hw_scope hw(NPU_VERSION_2_0);
    auto k = make_ti<npu_ti_kernel_depthwise_conv>(l, "dw1");
    const npu_param_space& space = k->get_param_space();
    // The loop below would pass over an empty space without checking anything.
    ASSERT_FALSE(space.empty());
    bool mode1_seen = false;
    for (const npu_param_value_set& set : space) {
      // Reset for each candidate, so a set that lacks a key cannot inherit the value of the one
      // before it.
      uint32_t mode = 0, xout = 0;
      for (const npu_param_value& p : set) {
        if (p.key == NPU_PARAM_KERNEL_2) mode = p.value;
        if (p.key == NPU_PARAM_XOUT_SLICE) xout = p.value;
      }
      if (mode == 1) mode1_seen = true;
      if (mode == 2) {
        // Order check: once a mode 1 candidate has gone by, no mode 2 candidate may follow.
        EXPECT_FALSE(mode1_seen);
        EXPECT_EQ(xout % 2, 0u);
      }
    }
    EXPECT_TRUE(mode1_seen);
    // Also proves that mode 2 was offered at all; the loop would accept a space holding mode 1
    // alone.
    EXPECT_EQ(values_of(space, NPU_PARAM_KERNEL_2), (std::vector<uint32_t>{2, 1}));
  }
  {
    npu_hw_scope hw(NPU_VERSION_1_1);
    auto k = make_ti<npu_ti_kernel_depthwise_conv>(l, "dw1");
    EXPECT_EQ(values_of(k->get_param_space(), NPU_PARAM_KERNEL_2), (std::vector<uint32_t>{1}));
  }
}

// The 40 channels count as 64, two blocks of 32, while the layout describes one block: its two NI
// entries multiply to 32 x 1 = 32.
TEST(NpuTiKernelTest, InputLayoutWithTooFewChannelsIsRefused) {
  auto k = make_ti<npu_ti_kernel_avg_pool>(ti_layer{4, 4, 40, 4, 4, 1, 1}, "pool1",
                                           NPU_OP_AVERAGE_POOL);
  npu_data_layout_descriptor one_block{};
  one_block.dim_count = 4;
  one_block.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  one_block.dims[1] = {NPU_DIM_X, 4, 0, 0};
  one_block.dims[2] = {NPU_DIM_NI, 1, 0, 0};
  one_block.dims[3] = {NPU_DIM_Y, 4, 0, 0};
  k->config_data_layout(NPU_DATA_INPUT, one_block);
  testing::internal::CaptureStdout();
  EXPECT_EQ(k->initialize(false), -5);
  // Fetching the text also ends the capture, hence the second one for the search below.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: ni exceeds the range, ni = 64, ni_from_layout = 32"),
            std::string::npos);
  testing::internal::CaptureStdout();
  // The layout is still configured, so the search finds no candidate either. What it prints is
  // caught and dropped.
  EXPECT_TRUE(k->get_param_space().empty());
  testing::internal::GetCapturedStdout();
}

// A 10000-byte input tile in the 65536-byte TCM: 4 buffers (8, 4) on 1.1,
// 6 on 2.0.
TEST(NpuTiKernelTest, BufferCountsByVersion) {
  for (auto [version, i_buf] : {std::pair{NPU_VERSION_1_1, 4u}, std::pair{NPU_VERSION_2_0, 6u}}) {
    npu_hw_scope hw(version);
    probe_pool k;
    kernel_test::configure(k, ti_layer{100, 100, 32, 100, 100, 1, 1});
    // Calls the derivation step directly, so the buffer count is tested without a candidate search
    // or a full initialize().
    ASSERT_EQ(k.initialize_layer_params(k.layer_), 0);
    npu_param_value_set set;
    npu_ti_kernel_buf_info info;
    // The tile is 16 x 25 x 25 = 10000 bytes. Six of them take 60000 of the 65536 bytes and a
    // seventh would not fit; version 1.1 settles for 4, or 40000 bytes.
    ASSERT_TRUE(k.populate_buf_info(set, info, 16, 1, 25, 25, 1));
    EXPECT_EQ(info.i_buf, i_buf) << version;
    EXPECT_EQ(info.k_buf, 8u);
  }
}

// 12 output tiles in rounds of key 8 = 8 buffers: 4 buffers, 3 rounds.
TEST(NpuTiKernelTest, OutputRoundsTakeWholeBuffers) {
  auto k = make_ti<npu_ti_kernel_depthwise_conv>(
      ti_layer{14, 3, 32, 12, 1, 3, 3, 1, 0, NPU_QUANT_TF8, true}, "dw1");
  // Tiles of one column and one row cut the 12x1 output into 12. The 14x3 input gives that size
  // under a 3x3 kernel without padding: 14 - 3 + 1 = 12 and 3 - 3 + 1 = 1.
  set_params(*k, {{0, 1}, {1, 1}, {3, 32}, {11, 1}, {13, 1}, {12, 1}, {6, 2}, {7, 2}, {8, 8}, {16, 1}});
  ASSERT_EQ(k->initialize(false), 0);
  EXPECT_TRUE(k->output_rounds());
  // Eight buffers do not divide 12 tiles, four do: 12 / 4 = 3 full rounds.
  EXPECT_EQ(k->tiled_params().o_buf, 4u);
  EXPECT_EQ(k->tiled_params().o_rounds, 3u);
  // The reduced count is written back, so get_param() no longer returns the 8 that was set.
  EXPECT_EQ(k->get_param(NPU_PARAM_O_BUF), 4u);
}

// An input tile below 64 KiB passes; one of exactly 64 KiB fails with -8.
TEST(NpuTiKernelTest, InputTileStaysBelow64KiB) {
  for (auto [rows, status] : {std::pair{31u, 0}, std::pair{32u, -8}}) {
    // At one byte a value, 64 x 31 x 32 = 63488 bytes is below the limit and 64 x 32 x 32 = 65536
    // reaches it.
    auto k = make_ti<npu_ti_kernel_avg_pool>(ti_layer{64, rows, 32, 64, rows, 1, 1}, "pool1",
                                             NPU_OP_AVERAGE_POOL);
    // The slices span the whole layer, which makes the input a single tile.
    set_params(*k, {{0, 64}, {1, rows}, {3, 32}, {11, rows}, {13, rows}, {12, rows}, {6, 1},
                    {7, 1}, {8, 1}, {16, 1}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(k->initialize(false), status) << rows;
    const std::string out = testing::internal::GetCapturedStdout();
    // Compares two truth values, so the message must appear when the call fails and must be absent
    // when it succeeds.
    EXPECT_EQ(out.find("Error: initializing layer pool1 failed with return code -8") !=
                  std::string::npos,
              status != 0);
  }
}

// One kernel goes through initialize() three times and keeps its parameters in between, so each
// step changes only what it is about to test.
TEST(NpuTiKernelTest, ParametersATuningRowLacksAreRefused) {
  auto k = make_ti<npu_ti_kernel_avg_pool>(ti_layer{8, 8, 32, 8, 8, 1, 1}, "pool1",
                                           NPU_OP_AVERAGE_POOL);
  set_params(*k, {{0, 8}, {1, 8}, {3, 32}, {11, 8}, {13, 8}, {12, 8}, {6, 1}, {7, 1}, {8, 1}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(k->initialize(false), 0);  // no mode: chosen, 1 for a pool
  // The chosen mode is stored as a parameter, as if the caller had set it.
  EXPECT_EQ(k->get_param(NPU_PARAM_KERNEL_2), 1u);
  k->set_param(NPU_PARAM_KERNEL_2, 2);
  EXPECT_EQ(k->initialize(false), -1);  // MAC16 only for depthwise on 2.0
  // Puts the valid mode back; otherwise the next call would still have the refused mode to fail
  // on.
  k->set_param(NPU_PARAM_KERNEL_2, 1);
  k->set_param(NPU_PARAM_YCHECK, 0);
  EXPECT_EQ(k->initialize(false), -4);
  testing::internal::GetCapturedStdout();
}

// The last input band 16 rows or more below the input cannot be padded.
TEST(NpuTiKernelTest, BottomPaddingOfSixteenRowsIsRefused) {
  probe_pool k;
  kernel_test::configure(k, ti_layer{8, 8, 32, 8, 8, 1, 1});
  ASSERT_EQ(k.initialize_layer_params(k.layer_), 0);
  // Set by hand instead of through a tiling, so the padding follows from these two fields and the
  // 8 input rows.
  k.tiled_.yin_blocks = 3;
  for (auto [slice, pad] : {std::pair{7u, 13u}, std::pair{8u, 0xFFFFFFFFu}}) {
    k.tiled_.yin_slice = slice;  // 3 bands of 8 rows end 16 rows below the input
    // Three bands of 7 rows reach row 21, which is 13 below the 8 rows of input. At 16 the result
    // is the all-ones value, not a row count.
    EXPECT_EQ(k.get_pad_bottom(NPU_DATA_INPUT, false), pad) << slice;
  }
  // Weights get no bottom padding, even with the slice of 8 still set, for which the input is
  // refused.
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_WEIGHT, false), 0u);
}

TEST(NpuTiKernelTest, RankByBuffersAndMode) {
  // Mode 2 is offered for depthwise on this version only, and two of the cases need it.
  npu_hw_scope hw(NPU_VERSION_2_0);
  npu_mem_model mem_model;
  struct rank_case {
    uint32_t i_buf, o_buf, mode, rank;
  };
  // With two buffers on both sides, mode 2 halves the rank from 100 to 50. Dropping to one input
  // buffer in mode 1, or one output buffer in mode 2, multiplies it by four: 100 to 400 and 50 to
  // 200.
  for (const rank_case& c : {rank_case{2, 2, 1, 100}, rank_case{1, 2, 1, 400},
                             rank_case{2, 1, 2, 200}, rank_case{2, 2, 2, 50}}) {
    auto k = make_ti<npu_ti_kernel_depthwise_conv>(
        ti_layer{8, 8, 32, 8, 8, 3, 3, 1, 1, NPU_QUANT_TF8, true}, "dw1");
    // Two column tiles, so two output buffers divide the tiles.
    set_params(*k, {{0, 4}, {1, 8}, {3, 32}, {11, 8}, {13, 8}, {12, 8}, {6, c.i_buf}, {7, 1},
                    {8, c.o_buf}, {16, c.mode}});
    ASSERT_EQ(k->initialize(false), 0);
    // The three numbers print without separators: a failure in the first case shows 221.
    EXPECT_EQ(k->get_perf(mem_model).rank, c.rank) << c.i_buf << c.o_buf << c.mode;
  }
}

}  // namespace

namespace {

TEST(NpuTiKernelTest, DumpShowsGeometryItemsAndTiling) {
  auto k = make_ti<npu_ti_kernel_max_pool>(ti_layer{8, 8, 32, 4, 4, 2, 2, 2}, "p1");
  k->get_param_space();  // derives the geometry
  std::ostringstream os;
  k->dump(os);
  const std::string text = os.str();
  // With a start position of 0, rfind() can match only at the beginning, so this tests the prefix.
  EXPECT_EQ(text.rfind("Geometry -> I:[8,8] K:[2,2] S:[2,2] P:[0,0] Dilation:[1,1] \n#0: "
                       "tensor_desc x=8 y=8 ni=32 no=1",
                       0),
            0u)
      << text;
  // The layer has no bias. Item 2 is still listed, as invalid, while item 3 is left out and the
  // dump goes on with 4.
  EXPECT_NE(text.find("#2: Error, data invalid\n#4: tensor_desc x=4"), std::string::npos);
  EXPECT_NE(text.find("Tiled_param: "), std::string::npos);
}

// The block counts differ from each other, so a count printed in the wrong row would show.
TEST(NpuTiKernelTest, TiledParametersPrintSlicesAndBlocks) {
  ti_kernel_tiled_param t;
  t.ni_slice = 32;
  t.xin_slice = 9;
  t.yin_slice = 10;
  t.xout_slice = 8;
  t.yout_slice = 4;
  t.y_check = 4;
  t.ni_blocks = 2;
  t.xout_blocks = 3;
  t.ddr_yout = 12;
  // Does not appear in the expected text, where only ddr_yout is printed; 11 against 12 tells the
  // two apart.
  t.yout = 11;
  t.yin_blocks = 5;
  t.yout_blocks = 6;
  t.ni_in_slice = 1;
  std::ostringstream os;
  os << t;
  EXPECT_EQ(os.str(),
            "Tiled_param: \n"
            "      \tslice\t\tblocks\n"
            "ni    \t32\t\t2\n"
            "xin   \t9\t\t\n"
            "yin   \t10\t\t5\n"
            "xout  \t8\t\t3\n"
            "yout  \t4\t\t6\n"
            "\n"
            "y_check\tddr_yout\tni_in_slice\n"
            "4\t\t12\t\t1\n");
}

}  // namespace
