/*
 * Tests the checks that npu_kernel_conv_tnti shares between its loop forms, using a probe whose
 * CAL steps do nothing, and tests names, dumps and layouts on real loop-B kernels. The probe tests
 * mostly configure a layer, write a fitting tiling by hand, change a few fields and look at the
 * answer of verify_param(), get_pad_bottom() or get_perf(). The loop-B tests set numbered
 * parameters instead and let initialize(false) work out the tiling. Several tests first open an
 * npu_hw_scope, so that the kernel runs under a fixed hardware version.
 */
#include "kernels/npu_kernel_conv_tnti.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

// The tnti base with its tiling record open to the test.
class tnti_probe : public npu_kernel_conv_tnti {
 public:
  explicit tnti_probe(uint32_t algorithm = 0) : npu_kernel_conv_tnti("probe") {
    // The result of verify_param() and the operation name depend on this id. The cases below use 2
    // for loop-B and 3 for loop-C; the default 0 matches neither and yields the name
    // CONVOLUTION-UNKNOWN.
    algorithm_id_ = algorithm;
  }
  // No CAL program: the probe checks the shared parts only.
  int init_cal_data_source() override { return 0; }
  int init_cal_data_loader() override { return 0; }
  int init_cal_data_operator() override { return 0; }
  int init_cal_activation() override { return 0; }
  int init_cal_data_store() override { return 0; }
  // Returns a mutable reference, so a test can write a tiling directly without going through
  // set_param() and initialize().
  npu_conv_tnti_tiling& tiling() { return *tiling_; }
};

// A tiling of a 3x3, pad 1 layer of 16 x 16 x 32 that fits everything.
void fitting_tiling(tnti_probe& k) {
  k.config(2, 1, 0);
  npu_conv_tnti_tiling& t = k.tiling();
  // Two tiles of 8 cover the 16 output pixels per axis, and each reads 8 + 3 - 1 = 10 input
  // pixels. One input buffer is therefore 10 x 10 x 32 = 3200 bytes, one weight block 3 x 3 x 32 x
  // 32 = 9216 and one output buffer 8 x 8 x 32 = 2048.
  t.xout_slice = t.yout_slice = 8;
  t.x_blocks = t.y_blocks = 2;
  t.xin_slice = t.yin_slice = 10;
  t.ni_slice = 32;
  t.no_slice = 32;
  t.kx_slice = t.ky_slice = 3;
  t.input.sync_buf_count = 2;
  t.weight.sync_buf_count = 2;
  t.output.sync_buf_count = 2;
  // The output starts behind the biases: 32 channels of 4 bytes.
  t.output.tcm_addr = 128;
}

TEST(NpuKernelConvTntiTest, VerifyParamRefusesWhatTheTcmsAndTheDmaCannotHold) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  const conv_layer l{16, 16, 32, 16, 16, 32, 3, 3, 1, 1};
  struct Case {
    const char* what;
    uint32_t algorithm;
    void (*change)(npu_conv_tnti_tiling&);
    int status;
  };
  // Status -8 stands for a buffer that overruns its TCM, -4 for a shape or count out of range.
  // Eleven input buffers take 35200 bytes, more than the 32768 that 2 x 32 x 16 x 32 fills
  // exactly. Sixteen output buffers would take just 32768, so the 128 bias bytes in front push
  // them over. In the cases of 5 x 3277 = 16385 tiles, yout_slice 0 keeps the far y padding at 0,
  // leaving the tile count to decide between the two loop forms.
  const Case cases[] = {
      {"fits", 2, [](npu_conv_tnti_tiling&) {}, 0},
      {"65536 tiles", 2, [](npu_conv_tnti_tiling& t) { t.x_blocks = 256; t.y_blocks = 256; }, -4},
      {"input past TCM 2", 2, [](npu_conv_tnti_tiling& t) { t.input.sync_buf_count = 11; }, -8},
      {"input exactly fills TCM 2", 2,
       [](npu_conv_tnti_tiling& t) { t.xin_slice = 32; t.yin_slice = 16; t.x_blocks = 1; t.y_blocks = 1; }, 0},
      {"output past TCM 0 behind the biases", 2,
       [](npu_conv_tnti_tiling& t) { t.output.sync_buf_count = 16; }, -8},
      {"output address past TCM 0", 2, [](npu_conv_tnti_tiling& t) { t.output.tcm_addr = 40000; }, -8},
      {"weights past TCM 1", 2, [](npu_conv_tnti_tiling& t) { t.weight.sync_buf_count = 8; }, -8},
      // Right padding: kernel 3 - stride 1 + 1 block * xout - 16 - pad 1.
      {"right padding 15", 2, [](npu_conv_tnti_tiling& t) { t.x_blocks = 1; t.xout_slice = 30; }, 0},
      {"right padding 16", 2, [](npu_conv_tnti_tiling& t) { t.x_blocks = 1; t.xout_slice = 31; }, -4},
      {"16385 tiles, loop-B", 2,
       [](npu_conv_tnti_tiling& t) { t.x_blocks = 5; t.xout_slice = 6; t.y_blocks = 3277; t.yout_slice = 0; }, 0},
      {"16385 tiles, loop-C", 3,
       [](npu_conv_tnti_tiling& t) { t.x_blocks = 5; t.xout_slice = 6; t.y_blocks = 3277; t.yout_slice = 0; }, -4},
      {"first tile short of the near padding", 2, [](npu_conv_tnti_tiling& t) { t.xin_slice = 2; }, -4},
      {"first row tile short of the near padding", 2, [](npu_conv_tnti_tiling& t) { t.yin_slice = 2; }, -4},
  };
  for (const Case& c : cases) {
    // Each case gets a new probe, so the fields changed by one cannot leak into the next.
    tnti_probe k(c.algorithm);
    kernel_test::configure(k, l);
    fitting_tiling(k);
    c.change(k.tiling());
    EXPECT_EQ(k.verify_param(), c.status) << c.what;
  }
}

TEST(NpuKernelConvTntiTest, ThreeDimensionalInputLayoutForcesThirtyTwoChannels) {
  tnti_probe k;
  kernel_test::configure(k, {16, 16, 64, 16, 16, 32, 3, 3, 1, 1});
  npu_data_layout_descriptor l;
  // This layout has one channel dimension holding all 64 channels and no separate dimension for
  // channel blocks.
  l.dim_count = 3;
  l.dims[0] = {NPU_DIM_NI, 64, 0, 0};
  l.dims[1] = {NPU_DIM_X, 16, 0, 0};
  l.dims[2] = {NPU_DIM_Y, 16, 0, 0};
  k.config_data_layout(NPU_DATA_INPUT, l);
  fitting_tiling(k);
  EXPECT_EQ(k.verify_param(), 0);
  k.tiling().ni_slice = 64;
  // With one buffer the input still takes 10 x 10 x 64 = 6400 bytes, as much as before, so the
  // refusal comes from the channel slice and not from the size of TCM 2.
  k.tiling().input.sync_buf_count = 1;
  EXPECT_EQ(k.verify_param(), -4);
}

TEST(NpuKernelConvTntiTest, FarEdgePaddingIsClampedAndLimited) {
  tnti_probe k;
  kernel_test::configure(k, {16, 16, 32, 16, 16, 32, 3, 3, 1, 1});
  fitting_tiling(k);
  // 3 - 1 + 2 * 8 - 16 - 1 = 1.
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_INPUT, true), 1u);
  k.tiling().y_blocks = 1;  // stops short of the edge: no padding, not a wrap
  // False selects the y axis: 3 - 1 + 1 * 8 - 16 - 1 = -7, which comes back as 0 instead of a huge
  // unsigned number.
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_INPUT, false), 0u);
  k.tiling().x_blocks = 4;  // 2 + 32 - 17 = 17
  // True selects the x axis. A padding of 17 is above the limit of 15, and the all-ones value
  // reports that, because 0 is a valid padding.
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_INPUT, true), 0xFFFFFFFFu);
  // x_blocks is still 4, the value just refused for the input, but the output side has no padding
  // to compute.
  EXPECT_EQ(k.get_pad_bottom(NPU_DATA_OUTPUT, true), 0u);
}

TEST(NpuKernelConvTntiTest, AccumulatorNeedsTwoTfItems) {
  tnti_probe k;
  int bits = 0;
  float scale = 0;
  // Before configure() the kernel has no tensors to take scales from, so the call fails.
  EXPECT_EQ(k.accumulator_info(bits, scale), -1);
  kernel_test::configure(k, {8, 8, 32, 8, 8, 32, 3, 3, 1, 1});
  ASSERT_EQ(k.accumulator_info(bits, scale), 0);
  EXPECT_EQ(bits, 32);
  // The accumulator scale is the product of the two tensor scales, as a sum of input times weight
  // products requires.
  EXPECT_FLOAT_EQ(scale, 0.5f * 0.25f);

  tnti_probe f;
  kernel_test::configure(f, {8, 8, 32, 8, 8, 32, 3, 3, 1, 1, NPU_QUANT_FLOAT});
  // A marker value: the failing call on a float layer must leave the caller's variable as it was.
  bits = 7;
  EXPECT_EQ(f.accumulator_info(bits, scale), -1);
  EXPECT_EQ(bits, 7);
}

TEST(NpuKernelConvTntiTest, NamesAndDumps) {
  tnti_probe unknown;
  EXPECT_STREQ(unknown.get_op_name(), "CONVOLUTION-UNKNOWN");
  auto loopb = kernel_test::make_loopb({8, 8, 32, 8, 8, 32, 3, 3, 1, 1});
  EXPECT_STREQ(loopb->get_op_name(), "CONVOLUTION-LOOPB");

  std::ostringstream conv;
  // The qualified name bypasses virtual dispatch, so only the layer part is printed. It is also
  // the beginning of the full dump below.
  loopb->npu_kernel_conv::dump(conv);
  EXPECT_EQ(conv.str(), "conv1,0,8,8,32,8,8,32,3,3,32,32,1,1,");

  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 4}, {1, 2}, {2, 32}, {3, 32},
                            {6, 2}, {7, 3}, {8, 4}, {9, 32}}) {
    loopb->set_param(key, value);
  }
  // The full dump shows the tiling worked out here, not the raw parameters: an output tile of 4 x
  // 2 needs an input of 6 x 4 and gives 2 x 4 tiles. Key 8 asks for 4 output buffers, yet the
  // third buffer count is dumped as 1.
  ASSERT_EQ(loopb->initialize(false), 0);
  std::ostringstream full;
  loopb->dump(full);
  // xout, yout, no, kx, ky, ni, no, the three buffer counts, xin, yin, ni,
  // the five block counts and ni blocks, then the partial-sum sync flag.
  EXPECT_EQ(full.str(),
            "conv1,0,8,8,32,8,8,32,3,3,32,32,1,1,2,4,2,32,3,3,32,32,2,3,1,6,4,32,2,4,1,1,1,1,1\n");
}

TEST(NpuKernelConvTntiTest, LayoutsOfTheChosenTiling) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_loopb({10, 10, 32, 10, 10, 40, 3, 3, 1, 1});
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 4}, {1, 4}, {2, 32}, {3, 32},
                            {6, 2}, {7, 2}, {8, 1}, {9, 32}}) {
    k->set_param(key, value);
  }
  ASSERT_EQ(k->initialize(false), 0);
  npu_data_layout_descriptor l;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, l), 0);
  ASSERT_EQ(l.dim_count, 4);
  // 40 channels in two blocks of 32; 3 tiles of 4 cover 12 columns and rows.
  EXPECT_EQ(l.dims[0].size, 32u);
  EXPECT_EQ(l.dims[1].size, 10u);
  EXPECT_EQ(l.dims[1].pad_after, 2u);
  EXPECT_EQ(l.dims[2].size, 2u);
  EXPECT_EQ(l.dims[3].pad_after, 2u);

  ASSERT_EQ(k->get_data_layout(NPU_DATA_WEIGHT, l), 0);
  ASSERT_EQ(l.dim_count, 9);
  // Pairs of dimension id and size. Ids 1 and 2 are the kernel axes, 3 the input and 4 the output
  // channels. The first four entries describe one weight block of 32 x 32 x 3 x 3; the rest count
  // blocks, and only the output channels need more than one.
  const uint32_t weight_dims[9][2] = {{3, 32}, {4, 32}, {1, 3}, {2, 3}, {3, 1},
                                      {1, 1},  {2, 1},  {3, 1}, {4, 2}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(l.dims[i].dim, weight_dims[i][0]) << i;
    EXPECT_EQ(l.dims[i].size, weight_dims[i][1]) << i;
  }
  ASSERT_EQ(k->get_data_layout(NPU_DATA_BIAS, l), 0);
  ASSERT_EQ(l.dim_count, 1);
  EXPECT_EQ(l.dims[0].size, 64u);  // 40 channels padded to two blocks
}

}  // namespace

namespace {

TEST(NpuKernelConvTntiTest, OutputTcmLeftBehindBiasesAndPartialSums) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  tnti_probe k;
  kernel_test::configure(k, {4, 4, 32, 4, 4, 32, 3, 3, 1, 1});
  // The tile is passed as arguments below, so no slices have to be written to the tiling record.
  k.config(2, 1, 0);
  // 32 biases of 4 bytes, then a 4 x 4 x 32 tile of 4-byte partial sums
  // because 3 x 32 x 3 / 32 = 9 passes leave 8.
  EXPECT_EQ(k.cal_output_tcm_size(4, 4, 32, 32, 3, 3, 32), 32768u - 128 - 2048);
  // One pass: biases only.
  EXPECT_EQ(k.cal_output_tcm_size(4, 4, 32, 32, 1, 1, 32), 32768u - 128);
}

TEST(NpuKernelConvTntiTest, TimeBasedScoreAsksTheMemoryModel) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  tnti_probe k;
  kernel_test::configure(k, {16, 16, 32, 16, 16, 32, 3, 3, 1, 1});
  fitting_tiling(k);
  // fitting_tiling() leaves these four fields alone, but the score needs them: one input and one
  // output channel block make a single weight block.
  k.tiling().ni_blocks = 1;
  k.tiling().no_blocks = 1;
  k.tiling().channel_group = 32;
  k.tiling().num_macs = 32;
  npu_mem_model mem;
  // Capturing has to start before get_perf(), which prints the message checked below;
  // GetCapturedStdout() ends it and restores normal output.
  testing::internal::CaptureStdout();
  // Every transfer takes 1.0 and the compute time is far below: four tiles
  // of 1.0 and one weight block of 1.0.
  EXPECT_EQ(k.get_perf(mem).rank, 5u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unexpected call!"), std::string::npos);
}

}  // namespace
