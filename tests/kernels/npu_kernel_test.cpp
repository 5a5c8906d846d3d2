#include "kernels/npu_kernel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_kernel_printers.h"
#include "sections/npu_hw_scope.h"

namespace {

// The smallest concrete kernel: the base's behaviour with no sections.
class probe_kernel : public npu_kernel {
 public:
  explicit probe_kernel(npu_op_type op = NPU_OP_CONVOLUTION) : npu_kernel("probe", op) {}
  int accumulator_info(int&, float&) const override { return -1; }
  int init_dma() override { return dma_status; }
  int init_cal() override { ++cal_builds; return 0; }

  using npu_kernel::cal_buf_count;
  using npu_kernel::calculate_data_elements;
  using npu_kernel::init_kwyf_addr;

  int dma_status = 0;
  int cal_builds = 0;
};

std::string seventeen_unset() {
  std::string s;
  for (int i = 0; i < 17; ++i) s += i == 0 ? "-1" : ",-1";
  return s;
}

TEST(NpuKernelTest, FreshKernelRowHasSeventeenUnsetParameters) {
  probe_kernel k;
  std::ostringstream os;
  k.dump_op_info(os);
  EXPECT_EQ(os.str(), "//{{(npu_op_type)0,{0,0,0},{0,0,0},{0,0,0,0},{1,1},{0,0},0},-1,{" +
                          seventeen_unset() + "}}\n");
}

TEST(NpuKernelTest, SetParamTakesTheSeventeenKeysOnly) {
  probe_kernel k;
  EXPECT_EQ(k.set_param(16, 5), 0);
  EXPECT_EQ(k.get_param(16), 5u);
  EXPECT_EQ(k.set_param(17, 5), -1);
}

TEST(NpuKernelTest, ItemsNeverConfiguredReadAsMissing) {
  probe_kernel k;
  npu_tensor_descriptor d;
  d.x = 77;
  EXPECT_EQ(k.get_data_tensor_info(NPU_DATA_WEIGHT, d), -1);
  EXPECT_EQ(d.x, 77u);
  k.config_data(NPU_DATA_WEIGHT, kernel_test::tensor(3, 3, 8, 16, NPU_QUANT_TF8, 0, 1.0));
  // Configured, but its layout has no dimensions.
  npu_data_layout_descriptor l;
  EXPECT_EQ(k.get_data_layout(NPU_DATA_WEIGHT, l), -1);
  EXPECT_EQ(k.get_data_tensor_info(NPU_DATA_WEIGHT, d), 0);
  EXPECT_EQ(d.x, 3u);
  // A layout that claims more than 12 dimensions is refused.
  l.dim_count = 13;
  EXPECT_EQ(k.config_data_layout(NPU_DATA_WEIGHT, l), -1);
  l.dim_count = 12;
  EXPECT_EQ(k.config_data_layout(NPU_DATA_WEIGHT, l), 0);
}

TEST(NpuKernelTest, CompressedItemGetsOneMetadataByteAPerBlockAligned) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  probe_kernel k;
  npu_tensor_descriptor d = kernel_test::tensor(1000, 1, 1, 1, NPU_QUANT_TF8, 0, 1.0);
  d.compressed = true;
  k.config_data(NPU_DATA_INPUT, d);
  npu_data_layout_descriptor l;
  l.dim_count = 1;
  l.dims[0] = {NPU_DIM_X, 1000, 0, 0};
  k.config_data_layout(NPU_DATA_INPUT, l);
  npu_data_layout_descriptor out;
  ASSERT_EQ(k.get_data_layout(NPU_DATA_INPUT, out), 0);
  // ceil(1000 / 256) = 4 blocks, rounded up to the 256-byte alignment.
  EXPECT_EQ(out.meta_size, 256u);
}

TEST(NpuKernelTest, CompressedItemsMoveBehindTheirMetadataOnce) {
  probe_kernel k;
  npu_tensor_descriptor d = kernel_test::tensor(8, 8, 32, 1, NPU_QUANT_TF8, 0, 1.0);
  d.compressed = true;
  k.config_data(NPU_DATA_INPUT, d);
  k.config_data(NPU_DATA_OUTPUT, d);
  npu_data_layout_descriptor l;
  l.dim_count = 1;
  l.dims[0] = {NPU_DIM_X, 8, 0, 0};
  l.meta_size = 512;
  k.config_data_layout(NPU_DATA_INPUT, l);
  npu_mem_info m;
  m.addr = 0x1000;
  m.addr_symbol = "$_5+64";
  k.config_data_mem_info(NPU_DATA_INPUT, m);
  k.config_data_mem_info(NPU_DATA_OUTPUT, m);

  // The output has no metadata size: -1, but the input has moved already.
  EXPECT_EQ(k.init_kwyf_addr(), -1);
  npu_mem_info in;
  k.get_data_mem_info(NPU_DATA_INPUT, in);
  EXPECT_EQ(in.meta_addr, 0x1000u);
  EXPECT_EQ(in.meta_addr_symbol, "$_5+64");
  EXPECT_EQ(in.addr, 0x1200u);
  EXPECT_EQ(in.addr_symbol, "$_5+576");
  // A second build does not move it again.
  k.init_kwyf_addr();
  k.get_data_mem_info(NPU_DATA_INPUT, in);
  EXPECT_EQ(in.addr, 0x1200u);
  // The failing item stops initialize(true) before any section is built.
  EXPECT_EQ(k.initialize(true), -1);
  EXPECT_EQ(k.cal_builds, 0);
  EXPECT_FALSE(k.is_initialized());
}

TEST(NpuKernelTest, InitializeBuildsOnceAndPassesFailuresOn) {
  probe_kernel k;
  EXPECT_EQ(k.initialize(false), 0);
  EXPECT_EQ(k.cal_builds, 0);
  EXPECT_EQ(k.initialize(true), 0);
  EXPECT_EQ(k.initialize(true), 0);
  EXPECT_EQ(k.cal_builds, 1);
  EXPECT_TRUE(k.is_initialized());
  k.reset();
  EXPECT_FALSE(k.is_initialized());

  probe_kernel failing;
  failing.dma_status = -4;
  EXPECT_EQ(failing.initialize(true), -4);
  EXPECT_EQ(failing.cal_builds, 0);
  EXPECT_FALSE(failing.is_initialized());
}

TEST(NpuKernelTest, BufferCountHalvesOn11AndStepsOn20) {
  {
    npu_hw_scope hw(NPU_VERSION_1_1);
    EXPECT_EQ(probe_kernel::cal_buf_count(8, 100, 350), 2u);
    EXPECT_EQ(probe_kernel::cal_buf_count(8, 100, 0), 0u);
    EXPECT_EQ(probe_kernel::cal_buf_count(8, 100, 800), 8u);  // exactly fits
  }
  npu_hw_scope hw(NPU_VERSION_2_0);
  EXPECT_EQ(probe_kernel::cal_buf_count(8, 100, 350), 3u);
  EXPECT_EQ(probe_kernel::cal_buf_count(8, 100, 99), 0u);
}

TEST(NpuKernelTest, OverlapIsWindowMinusStrideInU32) {
  kernel_test::conv_layer l{8, 8, 32, 8, 8, 32, 3, 3, 1, 1};
  auto k = kernel_test::make_loopb(l);
  EXPECT_EQ(k->get_overlap(NPU_DATA_INPUT, true), 2u);
  EXPECT_EQ(k->get_overlap(NPU_DATA_WEIGHT, true), 0u);
  k->configure_stride(5, 3);
  // 3 - 5 and 3 - 3: a stride past the window leaves a gap of 2 columns
  // between tiles.
  EXPECT_EQ(k->get_overlap(NPU_DATA_INPUT, true), 0xFFFFFFFEu);
  EXPECT_EQ(k->get_overlap(NPU_DATA_INPUT, false), 0u);
}

TEST(NpuKernelTest, CalActivationCodes) {
  const int expected[] = {4, 2, 3, 6, -1};
  for (uint32_t t = 0; t < 5; ++t) {
    EXPECT_EQ(npu_kernel::get_cal_activation_type(t), expected[t]) << t;
  }
}

TEST(NpuKernelTest, OpInfoPacksTheThreeQuantisationKinds) {
  auto k = kernel_test::make_loopb({8, 8, 32, 8, 8, 32, 3, 3, 1, 1, NPU_QUANT_TF16});
  npu_op_info info;
  ASSERT_EQ(k->get_op_info(info), 0);
  EXPECT_EQ(info.quant, (4u << 6) | (4u << 3) | 4u);
  EXPECT_EQ(info.kernel[3], 32u);
}

TEST(NpuKernelTest, CommentBlockDocumentsTheLayer) {
  probe_kernel conv;
  conv.config_data(NPU_DATA_INPUT, kernel_test::tensor(8, 8, 8, 1, NPU_QUANT_TF8, -128, 1.0));
  conv.config_data(NPU_DATA_OUTPUT, kernel_test::tensor(8, 8, 8, 1, NPU_QUANT_TF8, 5, 1.0));
  npu_activation_descriptor act;
  act.type = 1;
  act.m = 3000000000u;
  act.p = 7;
  act.k = 2;
  conv.configure_activation_data(act);
  conv.set_param(NPU_PARAM_XOUT_SLICE, 4);
  std::ostringstream os;
  EXPECT_EQ(conv.generate_acs_comment(os, 0), 0);
  // No weight item: no k offset; m prints unsigned.
  EXPECT_EQ(os.str(),
            "//layer name: probe\n"
            "//CONVOLUTION\n"
            "//params:  xout_slice = 4 yout_slice = -1 no_slice = -1 ni_slice = -1 kx_slice = -1 "
            "ky_slice = -1 i_buf = -1 k_buf = -1 o_buf = -1 num_macs = -1\n"
            "//quantization:  i offset = -128 o offset = 5 activation = 1 m = 3000000000 p = 7 "
            "k = 2\n");

  probe_kernel pool(NPU_OP_MAX_POOL);
  std::ostringstream pos;
  pool.generate_acs_comment(pos, 0);
  EXPECT_NE(pos.str().find("num_macs = -1 yin_block = -1 ycheck = -1 yout = -1 yout_ddr = -1\n"),
            std::string::npos);

  std::ostringstream dump;
  pool.dump(dump);
  EXPECT_EQ(dump.str(), "probe,MAX_POOL,,,,,,,,,,,\n");
}

TEST(NpuKernelTest, AcsListingWithoutSectionsIsTheCommentAlone) {
  probe_kernel k;
  std::ostringstream listing, comment;
  EXPECT_EQ(k.generate_acs(listing), 0);
  k.generate_acs_comment(comment, 0);
  EXPECT_EQ(listing.str(), comment.str());
}

TEST(NpuKernelTest, PrintersWriteTheRecordsFields) {
  npu_tensor_descriptor d = kernel_test::tensor(4, 5, 6, 7, NPU_QUANT_TF16, -3, 0.5);
  d.is_signed = true;
  std::ostringstream os;
  os << d;
  EXPECT_EQ(os.str(),
            "tensor_desc x=4 y=5 ni=6 no=7 is_signed=true quant{TF16 min=0 max=0 offset=-3 "
            "delta=0.5}\n");

  npu_data_layout_descriptor l;
  l.dim_count = 2;
  l.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  l.dims[1] = {NPU_DIM_X, 9, 1, 1};
  std::ostringstream ls;
  ls << l;
  EXPECT_EQ(ls.str(), "desc dim #0 dim: 3 size: 32\ndesc dim #1 dim: 1 size: 9\n");

  npu_data_descriptor_i dd{2, 1, 64, 1, true, 4};
  std::ostringstream ds;
  ds << dd;
  EXPECT_EQ(ds.str(), " tcm: 2 tcm_bpv: 1 tcm_addr: 64 ddr_bpv: 1 enable_sync: 1 sync_buf_count 4");
}

TEST(NpuKernelTest, DataElementsCountPaddedXAndChannelExtents) {
  probe_kernel k;
  k.config_data(NPU_DATA_INPUT, kernel_test::tensor(10, 6, 40, 1, NPU_QUANT_TF8, 0, 1.0));
  EXPECT_EQ(k.calculate_data_elements(NPU_DATA_INPUT), 10u * 6 * 40);
  npu_data_layout_descriptor l;
  l.dim_count = 4;
  l.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  l.dims[1] = {NPU_DIM_X, 10, 1, 1};
  l.dims[2] = {NPU_DIM_NI, 2, 0, 0};
  l.dims[3] = {NPU_DIM_Y, 6, 1, 1};
  k.config_data_layout(NPU_DATA_INPUT, l);
  // x extent 12, channels 32 * 2, and the descriptor's y.
  EXPECT_EQ(k.calculate_data_elements(NPU_DATA_INPUT), 12u * 64 * 6);
}

}  // namespace
