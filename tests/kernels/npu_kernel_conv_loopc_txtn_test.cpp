#include "kernels/npu_kernel_conv_loopc_txtn.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

std::unique_ptr<npu_kernel_conv_loopc_txtn> make_txtn(const conv_layer& l) {
  return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn>(l, "conv0");
}

// A 3-channel 64 x 64 image, 3x3, pad 1, to 32 channels.
const conv_layer kImage{64, 64, 3, 64, 64, 32, 3, 3, 1, 1};

TEST(NpuKernelConvTxtnTest, RightPaddingEncodings) {
  struct Case {
    uint32_t p, sx, px;
    int status;
    uint32_t pad, pattern, left;
  };
  const Case cases[] = {
      {24, 1, 1, 0, 12, 1, 0},  // 12 twice
      {30, 1, 1, 0, 15, 1, 0},  // 15 twice
      {14, 1, 1, 0, 14, 0, 0},  // once
      {15, 1, 1, 0, 15, 0, 0},
      {16, 1, 1, 0, 8, 1, 0},
      {32, 1, 1, 0, 8, 3, 0},
      {17, 1, 1, 0, 8, 1, 1},   // one element to the left, then 8 twice
      {31, 1, 1, 0, 9, 2, 4},   // 9 three times plus 4 on the left
      {31, 2, 1, 0, 9, 2, 4},
      {31, 3, 1, 0, 14, 1, 3},  // the general rule: 3 to the left, 14 twice
      // 17 - 1 = 16 reaches... no: the rest may not reach the padding.
      {17, 1, 16, -1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    npu_kernel_conv_loopc_txtn::right_padding r{0, 0, 0};
    EXPECT_EQ(npu_kernel_conv_loopc_txtn::encode_right_padding(c.p, c.sx, c.px, r), c.status)
        << c.p << " sx " << c.sx;
    if (c.status == 0) {
      EXPECT_EQ(r.pad, c.pad) << c.p << " sx " << c.sx;
      EXPECT_EQ(r.pattern, c.pattern) << c.p << " sx " << c.sx;
    }
    EXPECT_EQ(r.left_extra, c.left) << c.p << " sx " << c.sx;
  }
}

TEST(NpuKernelConvTxtnTest, StridesOutsideOneToThreeAreRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  EXPECT_EQ(make_txtn({64, 64, 3, 16, 16, 32, 4, 4, 4, 0})->initialize(false), -1);
  EXPECT_EQ(make_txtn({64, 64, 3, 22, 22, 32, 4, 4, 3, 0})->initialize(false), 0);
  EXPECT_EQ(make_txtn({64, 64, 3, 16, 16, 32, 4, 4, 0, 0})->initialize(false), -1);
}

TEST(NpuKernelConvTxtnTest, FourBufferSetsAndTheirRanks) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_txtn(kImage);
  const npu_param_space space = k->get_param_space();
  ASSERT_EQ(space.size(), 4u);
  const std::pair<uint32_t, uint32_t> bufs[] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}};
  const uint32_t ranks[] = {100, 300, 300, 900};
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(space[i].size(), 2u);
    EXPECT_EQ(space[i][0].key, NPU_PARAM_I_BUF);
    EXPECT_EQ(space[i][0].value, bufs[i].first);
    EXPECT_EQ(space[i][1].key, NPU_PARAM_O_BUF);
    EXPECT_EQ(space[i][1].value, bufs[i].second);
    kernel_test::apply(*k, space[i]);
    ASSERT_EQ(k->initialize(false), 0) << i;
    npu_mem_model mem;
    EXPECT_EQ(k->get_perf(mem).rank, ranks[i]);
  }
}

TEST(NpuKernelConvTxtnTest, TilingOfAnImageLayer) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_txtn(kImage);
  ASSERT_EQ(k->initialize(false), 0);
  const npu_conv_txtn_tiling& t = k->get_tiling();
  EXPECT_EQ(t.x_pad_ddr, 0u);  // 64 bytes: whole DMA words
  // R = 63 + 3 - 64 = 2 = 2 px: one 16-byte word, 14 extra columns.
  EXPECT_EQ(t.x_pad_extra, 14u);
  EXPECT_EQ(t.right_pad, 15u);
  EXPECT_EQ(t.xin_slice, 64u + 2 + 14);
  EXPECT_EQ(t.row_bytes, 160u);
  EXPECT_EQ(t.xout_slice, 64u);
  EXPECT_EQ(t.no_slice, 16u);
  EXPECT_EQ(t.no_blocks, 2u);
  // Fifteen rows of 2 x 64 x 16 output bytes fit TCM 0 behind 512 bias
  // bytes; 15 leaves 12 rows below the input, 14 rows (17 input rows) the
  // same 12, which the DMA can pad.
  EXPECT_EQ(t.yin_slice, 17u);
  EXPECT_EQ(t.yout_slice, 15u);
  EXPECT_EQ(t.y_blocks, 5u);
  EXPECT_FALSE(t.runtime_pad);
  std::ostringstream row;
  k->dump(row);
  const std::string tail = "1,1,4,64,15,16,3,3,3,32,2,1,2,80,17,3,1,5,2,1,1,1,0\n";
  ASSERT_GE(row.str().size(), tail.size());
  EXPECT_EQ(row.str().substr(row.str().size() - tail.size()), tail);
  // Exactly 32 output channels: the extra unit channel dimension.
  npu_data_layout_descriptor out;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, out), 0);
  ASSERT_EQ(out.dim_count, 4);
  EXPECT_EQ(out.dims[2].dim, NPU_DIM_NI);
  EXPECT_EQ(out.dims[2].size, 1u);
  // 5 bands of 15 rows cover 75 rows: the 64 output rows, then 11 rows of
  // padding that hold no output.
  EXPECT_EQ(out.dims[3].dim, NPU_DIM_Y);
  EXPECT_EQ(out.dims[3].size, 64u);
  EXPECT_EQ(out.dims[3].pad_after, 11u);
}

// 992 columns of 16 channel groups fill TCM 0 with one output row per
// buffer, so a band is one row; a 5x5 window with 2 rows of top padding
// then cannot advance past the padding. With the padding stored in the
// input the band fits.
const conv_layer kWideImage{992, 10, 3, 992, 10, 32, 5, 5, 1, 2};

TEST(NpuKernelConvTxtnTest, PaddingInTheInputWhenTheBandCannotPassIt) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_txtn(kWideImage);
  ASSERT_EQ(k->initialize(false), 0);
  const npu_conv_txtn_tiling& t = k->get_tiling();
  EXPECT_TRUE(t.runtime_pad);
  EXPECT_EQ(t.yin_slice, 5u);
  EXPECT_EQ(t.yout_slice, 1u);
  npu_data_layout_descriptor in;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, in), 0);
  ASSERT_EQ(in.dim_count, 3);
  EXPECT_EQ(in.dims[1].size, 10u);
  EXPECT_EQ(in.dims[1].pad_before, 2u);
  EXPECT_EQ(in.dims[1].pad_after, 2u);  // 5 + 9 - 2 - 10

}

// The build sees the input as stored (no y padding, 14 rows); afterwards,
// also when the build fails, the layer is as configured.
TEST(NpuKernelConvTxtnTest, TemporaryPaddingIsUndoneOnEveryPath) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  for (auto [activation, status] : {std::pair<uint32_t, int>{1, 0}, {4, -4}}) {
    auto k = make_txtn(kWideImage);
    npu_activation_descriptor act;
    act.type = static_cast<npu_activation_type>(activation);
    k->configure_activation_data(act);
    ASSERT_EQ(k->initialize(false), 0);
    kernel_test::place(*k, 32);
    EXPECT_EQ(k->initialize(true), status) << activation;
    uint32_t px = 0, py = 0;
    k->get_padding(px, py);
    EXPECT_EQ(py, 2u) << activation;
    npu_tensor_descriptor d;
    ASSERT_EQ(k->get_data_tensor_info(NPU_DATA_INPUT, d), 0);
    EXPECT_EQ(d.y, 10u) << activation;
  }
}

TEST(NpuKernelConvTxtnTest, ZeroBufferCountsAreRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  for (uint32_t key : {NPU_PARAM_I_BUF, NPU_PARAM_O_BUF}) {
    auto k = make_txtn(kImage);
    k->set_param(key, 0);
    EXPECT_EQ(k->initialize(false), -4) << key;
  }
}

TEST(NpuKernelConvTxtnTest, CalProgramAccumulatesOverTheWindow) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_txtn(kImage);
  npu_cal_section* cal = kernel_test::build_cal(*k, 32);
  ASSERT_NE(cal, nullptr);
  const npu_conv_txtn_tiling& t = k->get_tiling();
  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->loop_count, 8);
  EXPECT_EQ(in->loop[6].cnt_max, 3u);
  EXPECT_EQ(in->loop[6].stride, t.row_bytes);
  EXPECT_EQ(in->loop[7].stride, 2u);
  EXPECT_EQ(in->data_width, 16u);
  EXPECT_EQ(in->init, 2 * t.left_extra);
  const npu_cal_data_source* out = cal->data_source(NPU_CAL_SOURCE_PSUM_OUT);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->loop_count, 6);
  EXPECT_FALSE(out->rollover);
  // The 32-bit biases load as a low half and a high half 128 bytes on.
  const npu_cal_data_loader* bias = cal->data_loader(NPU_CAL_SOURCE_BIAS);
  ASSERT_EQ(bias->entry_count, 2);
  const npu_cal_loader_entry& high =
      bias->entry[0].c_part == 2 ? bias->entry[0] : bias->entry[1];
  EXPECT_EQ(high.c_part, 2u);
  EXPECT_EQ(high.op_a_offset, 128u);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_INPUT)->kind, 8u);
  EXPECT_EQ(cal->data_loader(NPU_CAL_SOURCE_INPUT)->op_imm, 1u);
  const npu_cal_data_operator* op = cal->data_operator();
  ASSERT_EQ(op->entry_count, 2);
  EXPECT_EQ(op->entry[0].kind, 7u);
  EXPECT_EQ(op->entry[1].kind, 3u);
  EXPECT_TRUE(op->entry[1].predicate.neg);
  EXPECT_EQ(cal->activation(NPU_CAL_DEST_PSUM_OUT)->entry[0].valid_count, 512u);
  EXPECT_EQ(cal->final_dest(), NPU_CAL_DEST_PSUM_OUT);
}

// Every buffer set builds sections the assembler takes: 8- and 16-bit
// layers on hardware 1.1, 16-bit layers on 2.0.
TEST(NpuKernelConvTxtnTest, EveryBufferSetBuilds) {
  struct Case {
    npu_version version;
    uint32_t alignment;
    conv_layer layer;
  };
  const conv_layer image16{64, 64, 3, 64, 64, 32, 3, 3, 1, 1, NPU_QUANT_TF16};
  const Case cases[] = {
      {NPU_VERSION_1_1, 16, kImage},
      {NPU_VERSION_1_1, 16, {224, 224, 3, 112, 112, 32, 3, 3, 2, 1}},
      {NPU_VERSION_1_1, 16, kWideImage},
      {NPU_VERSION_1_1, 16, image16},
      {NPU_VERSION_2_0, 32, image16},
      {NPU_VERSION_2_0, 32, {224, 224, 3, 112, 112, 32, 3, 3, 2, 1, NPU_QUANT_TF16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.layer.in_x) + " quant " +
                 std::to_string(c.layer.quant));
    npu_hw_scope hw(c.version);
    uint32_t built = 0;
    kernel_test::build_every_viable_candidate([&c] { return make_txtn(c.layer); },
                                              c.layer.out_no, c.alignment, built);
    EXPECT_EQ(built, 4u);
  }
}

// On hardware 2.0 a band's output row of 16 one-byte channels is half a
// 32-byte DMA word, which the write channel cannot move: the tiling is
// refused when it is derived, so the search offers none and no build after
// memory planning fails. Two-byte channels fill the word; on hardware 1.1
// (16-byte words) both widths do.
TEST(NpuKernelConvTxtnTest, EightBitOutputOnTwoPointZeroIsRefusedBeforeTheBuild) {
  struct Case {
    npu_version version;
    npu_quantization_type quant;
    int status;
  };
  const Case cases[] = {
      {NPU_VERSION_2_0, NPU_QUANT_TF8, -4},
      {NPU_VERSION_2_0, NPU_QUANT_TF16, 0},
      {NPU_VERSION_1_1, NPU_QUANT_TF8, 0},
  };
  for (const Case& c : cases) {
    npu_hw_scope hw(c.version);
    kernel_test::conv_layer layer = kImage;
    layer.quant = c.quant;
    auto k = make_txtn(layer);
    EXPECT_EQ(k->initialize(false), c.status) << c.version << " " << c.quant;
    if (c.status == 0) {
      kernel_test::place(*k, 32);
      EXPECT_EQ(k->initialize(true), 0) << c.version << " " << c.quant;
    }
  }
}

}  // namespace
