#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

// The loop-B kernel with the shared builders open to the test.
class builder_probe : public npu_kernel_conv_loopb_tnti {
 public:
  builder_probe() : npu_kernel_conv_loopb_tnti("conv1") {}
  using npu_kernel::init_1d_dma;
  using npu_kernel::init_dma_input_cfg;
  using npu_kernel::init_dma_output_cfg;
};

std::string text_of(npu_section* s) {
  std::ostringstream os;
  if (s != nullptr) s->generate(os);
  return os.str();
}

npu_data_descriptor_i input_side() { return {2, 1, 0, 1, true, 2}; }

npu_tiling_descriptor_i tile(uint32_t xin, uint32_t yin) {
  npu_tiling_descriptor_i td{};
  td.xin_slice = xin;
  td.yin_slice = yin;
  td.xout_slice = xin - 2;
  td.yout_slice = yin - 2;
  td.ni_slice = 32;
  td.x_blocks = 2;
  td.y_blocks = 2;
  td.ni_blocks = 1;
  td.no_blocks = 1;
  td.ni_group = 32;
  return td;
}

void make_layer(builder_probe& k, uint32_t pad, npu_quantization_type q, int32_t offset) {
  kernel_test::configure(k, {8, 8, 32, 8, 8, 32, 3, 3, 1, pad, q});
  npu_tensor_descriptor in = kernel_test::tensor(8, 8, 32, 1, q, offset, 0.5);
  k.config_data(NPU_DATA_INPUT, in);
  kernel_test::place(k, 32);
}

TEST(NpuKernelSectionsTest, PaddingWiderThanTheNewColumnsIsRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  make_layer(k, 3, NPU_QUANT_TF8, -128);
  npu_bin_obj obj;
  // A 4-wide tile of a 3-wide window brings 2 new columns: pad 3 is too
  // much, and nothing is attached.
  testing::internal::CaptureStdout();
  EXPECT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, input_side(), 0, 1, tile(4, 8), false, 4, false),
            -4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("dma error: invalid tiling configuration"),
            std::string::npos);
  k.get_npu_obj(obj);
  EXPECT_EQ(obj.dma[NPU_DATA_INPUT], nullptr);
  // Rows: yin 4 minus an overlap of 2 is below pad 3, for the weights too
  // only when they are not the weights.
  testing::internal::CaptureStdout();
  EXPECT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, input_side(), 0, 1, tile(8, 4), false, 4, false),
            -4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("dma error"), std::string::npos);
}

TEST(NpuKernelSectionsTest, BottomPaddingOfTheWholeTileIsRefusedSilently) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  make_layer(k, 1, NPU_QUANT_TF8, -128);
  // One 8-row tile covers the 8 rows with 3 rows of bottom padding:
  // 3 - 1 + 1 * 10 - 8 - 1 = 3; a 3-row input tile then equals it.
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 8}, {1, 10}, {2, 32}, {3, 32},
                            {6, 1}, {7, 1}, {8, 1}, {9, 32}}) {
    k.set_param(key, value);
  }
  k.initialize(false);
  npu_tiling_descriptor_i td = tile(10, 3);
  td.x_blocks = 1;
  td.y_blocks = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, input_side(), 0, 1, td, true, 4, false), -4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  td.yin_slice = 4;
  EXPECT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, input_side(), 0, 1, td, true, 4, false), 0);
}

TEST(NpuKernelSectionsTest, ZeroPointPadValueByKind) {
  struct Case {
    npu_quantization_type quant;
    int32_t offset;
    const char* field;
  };
  const Case cases[] = {
      {NPU_QUANT_TF8, -128, "PAD_VALUE = 0x8080"},
      // The zero point's low byte in both bytes, not its 16-bit form.
      {NPU_QUANT_TF8, 5, "PAD_VALUE = 0xfbfb"},
      {NPU_QUANT_TF16, -5, "PAD_VALUE = 0x5"},
  };
  for (const Case& c : cases) {
    npu_hw_scope hw(NPU_VERSION_1_1);
    builder_probe k;
    make_layer(k, 1, c.quant, c.offset);
    ASSERT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, input_side(), 0, 1, tile(6, 6), false, 4, false),
              0);
    npu_bin_obj obj;
    k.get_npu_obj(obj);
    const std::string text = text_of(obj.dma[NPU_DATA_INPUT]);
    EXPECT_NE(text.find("conv1_input_read_dma_cfg:"), std::string::npos);
    EXPECT_NE(text.find(c.field), std::string::npos) << c.field << "\n" << text;
  }
}

TEST(NpuKernelSectionsTest, CompressedOutputAddsItsMetadataRecord) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  for (bool compressed : {false, true}) {
    builder_probe k;
    make_layer(k, 1, NPU_QUANT_TF8, -128);
    npu_tensor_descriptor out = kernel_test::tensor(8, 8, 32, 1, NPU_QUANT_TF8, 0, 1.0);
    out.compressed = compressed;
    k.config_data(NPU_DATA_OUTPUT, out);
    npu_mem_info m;
    m.addr = 0x4000;
    m.addr_symbol = "$_4";
    m.meta_addr = 0x3F00;
    m.meta_addr_symbol = "$_9+16";
    k.config_data_mem_info(NPU_DATA_OUTPUT, m);
    npu_tiling_descriptor_i td = tile(6, 6);
    EXPECT_EQ(k.init_dma_output_cfg({0, 1, 128, 1, true, 2}, 1, 2, td, false, 4), 0);
    npu_bin_obj obj;
    k.get_npu_obj(obj);
    const std::string text = text_of(obj.dma[NPU_DATA_OUTPUT]);
    EXPECT_NE(text.find("conv1_output_write_dma_cfg:"), std::string::npos);
    EXPECT_EQ(text.find("$_9+16") != std::string::npos, compressed) << text;
  }
}

// A read of one band of several rows still steps one row pitch from row to
// row: without it every row would bring the first row's bytes again.
TEST(NpuKernelSectionsTest, OneBandReadOfSeveralRowsAdvancesByItsRowPitch) {
  struct Case {
    const char* name;
    npu_version hw;
    npu_data_type item;
    uint32_t mode, xin, yin;
    const char* row_incr;
  };
  const Case cases[] = {
      // 32 channels of 1 byte a pixel, 8 pixels a row (no layout: the
      // input's width): 32 * 8 = 256 bytes, 16 words of 16 bytes.
      {"input, channel-major", NPU_VERSION_1_1, NPU_DATA_INPUT, 3, 8, 6, "ROW_INCR = 0x10;"},
      // The same 256 bytes in words of 32.
      {"input, channel groups", NPU_VERSION_2_0, NPU_DATA_INPUT, 4, 8, 6, "ROW_INCR = 0x8;"},
      // Weights: 32 channels * 9 pixels of the tile * 1 tile = 288 bytes,
      // 18 words of 16.
      {"weights", NPU_VERSION_1_1, NPU_DATA_WEIGHT, 3, 9, 3, "ROW_INCR = 0x12;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.hw);
    builder_probe k;
    make_layer(k, 1, NPU_QUANT_TF8, -128);
    npu_tiling_descriptor_i td = tile(c.xin, c.yin);
    td.x_blocks = 1;
    td.y_blocks = 1;
    ASSERT_EQ(k.init_dma_input_cfg(c.item, input_side(), 0, 1, td, false, c.mode, false), 0);
    npu_bin_obj obj;
    k.get_npu_obj(obj);
    const std::string text = text_of(obj.dma[c.item]);
    EXPECT_NE(text.find(c.row_incr), std::string::npos) << text;
  }
}

// A 1x1 window at stride 2 leaves a column and a row between tiles: each
// tile starts its output tile times the stride on, not its own size.
TEST(NpuKernelSectionsTest, TilesOfAStridePastTheWindowStepOverTheGap) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  kernel_test::configure(k, {8, 8, 32, 4, 4, 32, 1, 1, 2, 0});
  kernel_test::place(k, 32);
  npu_tiling_descriptor_i td{};
  td.xin_slice = td.yin_slice = 3;  // (2 - 1) * 2 + 1
  td.xout_slice = td.yout_slice = 2;
  td.ni_slice = 32;
  td.x_blocks = td.y_blocks = 2;
  td.ni_blocks = td.no_blocks = 1;
  td.ni_group = 32;
  ASSERT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, input_side(), 0, 1, td, false, 3, false), 0);
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  const std::string text = text_of(obj.dma[NPU_DATA_INPUT]);
  // Columns: 2 outputs x stride 2 = 4 pixels of 32 bytes, 128 bytes, 8
  // words of 16. Rows: 4 rows of 8 pixels of 32 bytes, 1024 bytes, 0x40
  // words.
  for (const char* field : {"STRIDE_DIM1 = 0x8;", "STRIDE_DIM1_FIRST = 0x8;", "STRIDE_DIM2 = 0x40;",
                            "STRIDE_DIM2_FIRST = 0x40;"}) {
    EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
  }
}

TEST(NpuKernelSectionsTest, CpcRecordsFollowTheSectionsThatExist) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  make_layer(k, 1, NPU_QUANT_TF8, -128);
  // Only a bias read (not synchronised) and the output write.
  ASSERT_EQ(k.init_1d_dma(NPU_DATA_BIAS, 128, {0, 4, 0, 4, false, 1}, 1), 0);
  ASSERT_EQ(k.init_dma_output_cfg({0, 1, 128, 1, true, 1}, 1, 2, tile(6, 6), false, 4), 0);
  ASSERT_EQ(k.init_cpc(), 0);
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  ASSERT_NE(obj.cpc, nullptr);
  const std::string text = text_of(obj.cpc);
  // The bias channel starts and is waited for on its own; the output
  // listing shows channel 0; no CAL record.
  EXPECT_NE(text.find("config_dma IN, 0, conv1_bias_read_dma_cfg;"), std::string::npos) << text;
  EXPECT_NE(text.find("config_dma OUT, 0, conv1_output_write_dma_cfg;"), std::string::npos);
  EXPECT_NE(text.find("wait dma_0_in_done;"), std::string::npos);
  EXPECT_EQ(text.find("config_cal"), std::string::npos);
}

}  // namespace

namespace {

TEST(NpuKernelSectionsTest, WeightBlocksStepByOneOutputChannelBlock) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  for (auto [channels, stride] : {std::pair<uint32_t, const char*>{32, "STRIDE_DIM2 = 0x0;"},
                                  {64, "STRIDE_DIM2 = 0x240;"}}) {
    auto k = kernel_test::make_loopb({4, 4, 32, 4, 4, channels, 3, 3, 1, 1});
    for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 4}, {1, 4}, {2, 32}, {3, 32},
                              {6, 2}, {7, 2}, {8, 1}, {9, 32}}) {
      k->set_param(key, value);
    }
    ASSERT_EQ(k->initialize(false), 0);
    kernel_test::place(*k, channels);
    ASSERT_EQ(k->initialize(true), 0);
    npu_bin_obj obj;
    k->get_npu_obj(obj);
    // One block of 32 x 3 x 3 x 32 weight bytes is 9216 = 0x240 words of 16.
    const std::string text = text_of(obj.dma[NPU_DATA_WEIGHT]);
    EXPECT_NE(text.find(stride), std::string::npos) << channels << "\n" << text;
  }
}

}  // namespace
