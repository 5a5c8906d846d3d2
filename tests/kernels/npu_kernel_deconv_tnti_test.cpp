#include "kernels/npu_kernel_deconv_tnti.h"

#include <gtest/gtest.h>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_op_info.h"
#include "sections/npu_hw_scope.h"

namespace {

// The base with the tiling and geometry a concrete kernel would derive
// written directly.
class deconv_probe : public npu_kernel_deconv_tnti {
 public:
  explicit deconv_probe(uint32_t algorithm_id = 2)
      : npu_kernel_deconv_tnti("deconv1", "DECONV-PROBE") {
    algorithm_id_ = algorithm_id;
  }
  // No CAL program: the probe checks the shared parts only.
  int init_cal_data_source() override { return 0; }
  int init_cal_data_loader() override { return 0; }
  int init_cal_data_operator() override { return 0; }
  int init_cal_activation() override { return 0; }
  int init_cal_data_store() override { return 0; }
  npu_conv_tnti_tiling& tiling() { return *tiling_; }
  npu_deconv_geometry& geometry() { return *geometry_; }
};

// A stride-2 4x4 deconvolution of an 8 x 8 x 32 input to 16 x 16 x 32, one
// 16 x 16 tile (8 x 8 sub-tiles, 2 x 2 sub-kernels), every buffer single.
void configure(deconv_probe& k, uint32_t in_x = 8) {
  kernel_test::configure(k, {in_x, 8, 32, 16, 16, 32, 4, 4, 1, 0});
  k.configure_stride(2, 2);
  k.config(2, 1, 0);
  npu_conv_tnti_tiling& t = k.tiling();
  t.channel_group = 32;
  t.num_macs = 32;
  t.xout_slice = t.yout_slice = 16;
  t.no_slice = t.ni_slice = 32;
  t.x_blocks = t.y_blocks = t.no_blocks = t.ni_blocks = t.kx_blocks = t.ky_blocks = 1;
  t.kx_slice = t.ky_slice = 4;
  t.xin_slice = t.yin_slice = 9;
  t.input.sync_buf_count = t.weight.sync_buf_count = t.output.sync_buf_count = 1;
  t.output.tcm_addr = 128;
  npu_deconv_geometry& g = k.geometry();
  g.sub_xout_slice = g.sub_yout_slice = 8;
  g.sub_kx = g.sub_ky = 2;
}

TEST(NpuKernelDeconvTntiTest, KeepsItsStrideApartAndConvolvesAtOne) {
  deconv_probe k;
  configure(k);
  EXPECT_EQ(k.get_op_type(), NPU_OP_DECONV);
  EXPECT_STREQ(k.get_op_name(), "DECONV-PROBE");
  EXPECT_EQ(k.get_geometry().stride_x, 2u);
  EXPECT_EQ(k.get_geometry().stride_y, 2u);
  npu_op_info info;
  ASSERT_EQ(k.get_op_info(info), 0);
  EXPECT_EQ(info.stride[0], 1u);
  EXPECT_EQ(info.stride[1], 1u);
  // Through the base class too.
  npu_kernel& base = k;
  base.configure_stride(3, 1);
  EXPECT_EQ(k.get_geometry().stride_x, 3u);
  ASSERT_EQ(k.get_op_info(info), 0);
  EXPECT_EQ(info.stride[0], 1u);
}

TEST(NpuKernelDeconvTntiTest, OverlapIsTheSubKernelLessOne) {
  deconv_probe k;
  configure(k);
  EXPECT_EQ(k.get_overlap(NPU_DATA_INPUT, true), 1u);
  EXPECT_EQ(k.get_overlap(NPU_DATA_WEIGHT, true), 0u);
  EXPECT_EQ(k.get_overlap(NPU_DATA_OUTPUT, false), 0u);
}

TEST(NpuKernelDeconvTntiTest, DmaPaddingNeedsWindowsLargerThanBothPaddings) {
  struct Case {
    uint32_t blocks, out_slice, stride, pad_before, in_size, sub_k;
    bool ok;
  };
  const Case cases[] = {
      {2, 8, 2, 0, 8, 2, true},     // trailing 1, window 5
      {2, 8, 2, 5, 8, 2, false},    // window no larger than the leading padding
      {2, 8, 2, 0, 0, 2, false},    // trailing 9 not below the window
      {4, 32, 2, 0, 8, 16, false},  // trailing 71
      {2, 8, 0, 0, 8, 2, true},     // stride 0: no sub-tile, window 1, no trailing padding
      // Exactly at the limit: trailing 15 with window 17 passes, 16 fails.
      {1, 32, 2, 0, 2, 2, true},
      {1, 34, 2, 0, 2, 2, false},
      // An input larger than the reach: no trailing padding, not a wrapped one.
      {1, 8, 2, 0, 1000, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(npu_kernel_deconv_tnti::verify_dma_padding(c.blocks, c.out_slice, c.stride,
                                                         c.pad_before, c.in_size, c.sub_k),
              c.ok)
        << c.blocks << " " << c.out_slice << " " << c.pad_before << " " << c.in_size;
  }
}

TEST(NpuKernelDeconvTntiTest, PadBottomUsesTheSubKernelAndSubTiles) {
  deconv_probe k;
  configure(k);
  k.tiling().x_blocks = 2;
  k.geometry().sub_xout_slice = 4;
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_INPUT, true), 1u);  // 2 - 1 + 8 - 8
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_WEIGHT, true), 0u);
  deconv_probe wide;
  configure(wide, 20);
  wide.tiling().x_blocks = 2;
  wide.geometry().sub_xout_slice = 4;
  EXPECT_EQ(wide.get_pad_bottom(NPU_DATA_INPUT, true), 0u);
}

TEST(NpuKernelDeconvTntiTest, OutputLayoutPlacesTheCropWindowInTheTileGrid) {
  struct Case {
    int32_t crop_x, crop_width;
    uint32_t size, before, after;
  };
  const Case cases[] = {
      {1, 14, 14, 1, 1},
      {0, 16, 16, 0, 0},
      // A window reaching past the 16-column grid leaves no trailing pad
      // rather than a wrapped one.
      {4, 14, 14, 4, 0},
      {0, 17, 17, 0, 0},
  };
  for (const Case& c : cases) {
    deconv_probe k;
    configure(k);
    k.config_cropping_window(c.crop_x, c.crop_width, 2, 12);
    ASSERT_EQ(k.setup_dma_layout_requirement(), 0);
    npu_data_layout_descriptor out;
    ASSERT_EQ(k.get_data_layout(NPU_DATA_OUTPUT, out), 0);
    ASSERT_EQ(out.dim_count, 4);
    EXPECT_EQ(out.dims[1].dim, NPU_DIM_X);
    EXPECT_EQ(out.dims[1].size, c.size) << c.crop_x << "+" << c.crop_width;
    EXPECT_EQ(out.dims[1].pad_before, c.before) << c.crop_x << "+" << c.crop_width;
    EXPECT_EQ(out.dims[1].pad_after, c.after) << c.crop_x << "+" << c.crop_width;
    EXPECT_EQ(out.dims[3].size, 12u);
    EXPECT_EQ(out.dims[3].pad_before, 2u);
    EXPECT_EQ(out.dims[3].pad_after, 2u);
  }
}

TEST(NpuKernelDeconvTntiTest, WeightLayoutStoresPhasesAfterTheSubKernel) {
  for (auto [stride_y, seventh, ninth] :
       {std::tuple<uint32_t, uint32_t, uint32_t>{2, 2, 1}, {3, 1, 3}}) {
    deconv_probe k;
    configure(k);
    k.configure_stride(2, stride_y);
    ASSERT_EQ(k.setup_dma_layout_requirement(), 0);
    npu_data_layout_descriptor w;
    ASSERT_EQ(k.get_data_layout(NPU_DATA_WEIGHT, w), 0);
    ASSERT_EQ(w.dim_count, 11);
    const uint32_t sizes[] = {32, 32, 2, 2, 1, 2, seventh, 1, ninth, 1, 1};
    const uint32_t kinds[] = {3, 4, 1, 2, 3, 1, 2, 1, 2, 3, 4};
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(w.dims[i].size, sizes[i]) << stride_y << " dim " << i;
      EXPECT_EQ(w.dims[i].dim, kinds[i]) << stride_y << " dim " << i;
    }
  }
}

TEST(NpuKernelDeconvTntiTest, VerifyParamChecksWithSubKernelSizes) {
  {
    deconv_probe k;
    configure(k);
    EXPECT_EQ(k.verify_param(), 0);
  }
  // 128 x 129 tiles: refused by the loop-C form only.
  for (auto [algorithm, status] : {std::pair<uint32_t, int>{3, -4}, {2, 0}}) {
    deconv_probe k(algorithm);
    configure(k);
    k.tiling().x_blocks = 128;
    k.tiling().y_blocks = 129;
    k.geometry().sub_xout_slice = k.geometry().sub_yout_slice = 0;
    EXPECT_EQ(k.verify_param(), status) << algorithm;
  }
  // Trailing padding 15 passes, 16 does not: (sub_xout - 1) + 2 - 8.
  for (auto [sub_xout, status] : {std::pair<uint32_t, int>{22, 0}, {23, -4}}) {
    deconv_probe k;
    configure(k);
    k.geometry().sub_xout_slice = sub_xout;
    EXPECT_EQ(k.verify_param(), status) << sub_xout;
  }
  // The first window must cover the leading padding: 1 + 9 - 2 < 9.
  {
    deconv_probe k;
    configure(k);
    k.configure_padding(9, 0, NPU_PADDING_ZERO);
    EXPECT_EQ(k.verify_param(), -4);
  }
  // The loop-B form with y-phase weight slices checks one phase's rows:
  // 16 x 16 x 32 output bytes do not fit behind 16384 of TCM 0, 16 x 8 do.
  for (auto [ky_blocks, status] : {std::pair<uint32_t, int>{1, -8}, {2, 0}}) {
    deconv_probe k;
    configure(k);
    k.tiling().output.tcm_addr = 32768 - 4096;
    k.tiling().ky_blocks = ky_blocks;
    EXPECT_EQ(k.verify_param(), status) << ky_blocks;
  }
}

}  // namespace
