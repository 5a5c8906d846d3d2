#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <set>
#include <utility>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

std::unique_ptr<npu_kernel_conv_loopc_txtn_xtiling> make_xtiling(const conv_layer& l) {
  return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn_xtiling>(l, "conv0");
}

void set_tiles(npu_kernel& k, uint32_t xs, uint32_t ys, uint32_t i_buf, uint32_t o_buf) {
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, xs}, {1, ys}, {6, i_buf}, {8, o_buf}}) {
    k.set_param(key, value);
  }
}

TEST(NpuKernelConvTxtnXtilingTest, IdentifiesItself) {
  auto k = make_xtiling({64, 64, 3, 64, 64, 32, 3, 3, 1, 1});
  EXPECT_EQ(k->get_implementation_id(), 5);
  EXPECT_STREQ(k->get_op_name(), "CONVOLUTION-LOOPC-TXTN");
}

TEST(NpuKernelConvTxtnXtilingTest, TileWidthsAreMultiplesOf32ThatDivideTheOutput) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  EXPECT_TRUE(make_xtiling({100, 16, 3, 100, 16, 32, 3, 3, 1, 1})->get_param_space().empty());
  EXPECT_EQ(kernel_test::values_of(
                make_xtiling({64, 16, 3, 64, 16, 32, 3, 3, 1, 1})->get_param_space(),
                NPU_PARAM_XOUT_SLICE),
            (std::set<uint32_t>{32, 64}));
  // With x-tiling every multiple of 32 up to the rounded width.
  auto k = make_xtiling({100, 16, 3, 100, 16, 32, 3, 3, 1, 1});
  k->enable_xtiling(true);
  EXPECT_EQ(kernel_test::values_of(k->get_param_space(), NPU_PARAM_XOUT_SLICE),
            (std::set<uint32_t>{32, 64, 96, 128}));
}

// The search reads no key: values a refused tuning row left behind (a
// zero buffer count here) give the candidates of a fresh kernel.
TEST(NpuKernelConvTxtnXtilingTest, CandidatesDoNotDependOnTheKeysLeftBehind) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  const conv_layer layer{64, 16, 3, 64, 16, 32, 3, 3, 1, 1};
  const npu_param_space fresh = make_xtiling(layer)->get_param_space();
  ASSERT_FALSE(fresh.empty());
  for (auto [i_buf, o_buf] : {std::pair<uint32_t, uint32_t>{0, 2}, {2, 0}, {0, 0}}) {
    auto k = make_xtiling(layer);
    set_tiles(*k, 32, 8, i_buf, o_buf);
    ASSERT_NE(k->initialize(false), 0);
    const npu_param_space& space = k->get_param_space();
    ASSERT_EQ(space.size(), fresh.size()) << i_buf << " " << o_buf;
    for (size_t i = 0; i < space.size(); ++i) {
      ASSERT_EQ(space[i].size(), fresh[i].size());
      for (uint32_t j = 0; j < space[i].size(); ++j) {
        EXPECT_EQ(space[i][j].key, fresh[i][j].key);
        EXPECT_EQ(space[i][j].value, fresh[i][j].value);
      }
    }
  }
}

TEST(NpuKernelConvTxtnXtilingTest, BandHeightsLeaveTheLastBandAtMostOneRowShort) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    conv_layer layer;
    std::set<uint32_t> heights;
  };
  const Case cases[] = {
      {{32, 10, 3, 32, 10, 32, 3, 3, 1, 0}, {1, 2, 5, 10}},
      {{32, 11, 3, 32, 11, 32, 3, 3, 1, 0}, {1, 2, 3, 4, 6, 11}},
      // A top padding of 2 at stride 1: a band of 1 row cannot pass it.
      {{32, 10, 3, 32, 10, 32, 5, 5, 1, 2}, {2, 5, 10}},
  };
  for (const Case& c : cases) {
    auto k = make_xtiling(c.layer);
    EXPECT_EQ(kernel_test::values_of(k->get_param_space(), NPU_PARAM_YOUT_SLICE), c.heights)
        << c.layer.out_y;
  }
}

// 64-column tiles of 8 rows: 96 input columns, 10 rows, 3 channels, 16-bit
// in TCM: 5760 bytes a buffer, 11 of which fit TCM 1.
TEST(NpuKernelConvTxtnXtilingTest, BuffersPastTheirTcmAreRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  for (auto [i_buf, status] : {std::pair<uint32_t, int>{11, 0}, {12, -8}}) {
    auto k = make_xtiling({64, 64, 3, 64, 64, 32, 3, 3, 1, 1});
    set_tiles(*k, 64, 8, i_buf, 1);
    EXPECT_EQ(k->initialize(false), status) << i_buf;
  }
  // 2^31 + 32 columns: the input buffer wraps in 32 bits, not in 64.
  auto k = make_xtiling({64, 64, 3, 64, 64, 32, 3, 3, 1, 1});
  set_tiles(*k, 0x80000020u, 8, 1, 1);
  EXPECT_EQ(k->initialize(false), -8);
}

TEST(NpuKernelConvTxtnXtilingTest, BandsMustSplitTheTopPadding) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    conv_layer layer;
    uint32_t ys;
    int status;
  };
  const Case cases[] = {
      {{32, 4, 3, 32, 10, 32, 3, 3, 1, 1}, 10, 0},  // one band
      // A second band would read rows 4 to 8 of an input of 4 rows.
      {{32, 4, 3, 32, 10, 32, 3, 3, 1, 1}, 5, -4},
      // A band of 1 row at stride 1 cannot pass 2 rows of padding.
      {{32, 10, 3, 32, 10, 32, 5, 5, 1, 2}, 1, -4},
  };
  for (const Case& c : cases) {
    auto k = make_xtiling(c.layer);
    set_tiles(*k, 32, c.ys, 1, 1);
    EXPECT_EQ(k->initialize(false), c.status) << c.ys;
  }
}

TEST(NpuKernelConvTxtnXtilingTest, LayoutsAskForPaddedRowsAndWholeTiles) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_xtiling({64, 64, 3, 64, 64, 32, 3, 3, 1, 1});
  set_tiles(*k, 32, 8, 1, 1);
  ASSERT_EQ(k->initialize(false), 0);
  // 64-column input tiles of a 32-column output tile (34 rounded to 64);
  // the second tile covers columns 32 to 95 of the padded row, which holds
  // 1 + 64 columns before the 31 it asks for on the right.
  EXPECT_EQ(k->get_tiling().xin_slice, 64u);
  EXPECT_EQ(k->get_tiling().x_pad_ddr, 31u);
  npu_data_layout_descriptor in;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, in), 0);
  ASSERT_EQ(in.dim_count, 3);
  EXPECT_EQ(in.dims[0].size, 64u);
  EXPECT_EQ(in.dims[0].pad_before, 1u);
  EXPECT_EQ(in.dims[0].pad_after, 31u);
  npu_data_layout_descriptor out;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, out), 0);
  ASSERT_EQ(out.dim_count, 4);
  EXPECT_EQ(out.dims[3].size, 64u);
  EXPECT_EQ(out.dims[3].pad_after, 0u);
}

// The producer stores each row as 1 + 64 + 63 = 128 one-byte columns; the
// kernel alone would ask for 1 + 64 + 31 = 96. The input DMA steps by the
// stored row, in 16-byte words of hardware 1.1: a row is 8 words
// (DIM0_INCR), a band of 8 rows at stride 1 is 64 words (STRIDE_DIM1), a
// channel plane of 64 rows 512 words (ROW_INCR) and all 3 planes 1536.
TEST(NpuKernelConvTxtnXtilingTest, ConfiguredInputLayoutGivesTheRowWidth) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    bool configured;
    const char* row;
    const char* band;
    const char* plane;
  };
  const Case cases[] = {
      {true, "DIM0_INCR = 0x8;", "STRIDE_DIM1 = 0x40;", "ROW_INCR = 0x200;"},
      {false, "DIM0_INCR = 0x6;", "STRIDE_DIM1 = 0x30;", "ROW_INCR = 0x180;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured ? "configured" : "the kernel's own");
    auto k = make_xtiling({64, 64, 3, 64, 64, 32, 3, 3, 1, 1});
    npu_data_layout_descriptor given;
    given.dim_count = 3;
    given.dims[0] = {NPU_DIM_X, 64, 1, 63};
    given.dims[1] = {NPU_DIM_Y, 64, 0, 0};
    given.dims[2] = {NPU_DIM_NI, 3, 0, 0};
    if (c.configured) {
      ASSERT_EQ(k->config_data_layout(NPU_DATA_INPUT, given), 0);
    }
    set_tiles(*k, 32, 8, 1, 1);
    ASSERT_EQ(k->initialize(false), 0);
    npu_data_layout_descriptor in;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, in), 0);
    EXPECT_EQ(in.dims[0].pad_after, c.configured ? 63u : 31u);
    kernel_test::place(*k, 32);
    ASSERT_EQ(k->initialize(true), 0);
    npu_bin_obj obj;
    ASSERT_EQ(k->get_npu_obj(obj), 0);
    ASSERT_NE(obj.dma[NPU_DATA_INPUT], nullptr);
    std::ostringstream os;
    ASSERT_EQ(obj.dma[NPU_DATA_INPUT]->generate(os), 0);
    const std::string text = os.str();
    EXPECT_NE(text.find(c.row), std::string::npos) << text;
    EXPECT_NE(text.find(c.band), std::string::npos) << text;
    EXPECT_NE(text.find(c.plane), std::string::npos) << text;
  }
}

// Every candidate builds sections the assembler takes: 8- and 16-bit on
// hardware 1.1, 16-bit on 2.0 (where 16 one-byte output channels are half
// a DMA word).
TEST(NpuKernelConvTxtnXtilingTest, EveryCandidateBuilds) {
  struct Case {
    npu_version version;
    uint32_t alignment;
    conv_layer layer;
    bool xtiling;
  };
  const conv_layer image{64, 64, 3, 64, 64, 32, 3, 3, 1, 1};
  const conv_layer image16{64, 64, 3, 64, 64, 32, 3, 3, 1, 1, NPU_QUANT_TF16};
  const Case cases[] = {
      {NPU_VERSION_1_1, 16, image, false},
      {NPU_VERSION_1_1, 16, {200, 100, 3, 100, 50, 32, 3, 3, 2, 1}, true},
      {NPU_VERSION_1_1, 16, image16, false},
      {NPU_VERSION_2_0, 32, image16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.layer.in_x));
    npu_hw_scope hw(c.version);
    uint32_t built = 0;
    kernel_test::build_every_viable_candidate(
        [&c] {
          auto k = make_xtiling(c.layer);
          k->enable_xtiling(c.xtiling);
          return k;
        },
        c.layer.out_no, c.alignment, built);
    EXPECT_GT(built, 0u);
  }
}

}  // namespace
