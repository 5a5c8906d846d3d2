// The DMA builders' register listings for small layers, field by field,
// against values worked out by hand from the builders' rules: the shared
// builders' read modes 2, 3 and 4 and write modes 3 and 4, the channel-major
// convolution's input, output, weight and bias set-up, the image-major
// convolution's input and bias and the x-tiling input. WS is the DMA word:
// 16 bytes on hardware 1.1, 32 on 2.0; sizes and counts are written minus
// one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

// "DMA_RD_STRIDE_DIM1.STRIDE_DIM1" -> "0x8" (or the symbol of an address).
std::map<std::string, std::string> listed_fields(npu_section* s) {
  std::map<std::string, std::string> fields;
  if (s == nullptr) return fields;
  std::ostringstream os;
  s->generate(os);
  std::istringstream lines(os.str());
  for (std::string line; std::getline(lines, line);) {
    const size_t set = line.find("set ");
    const size_t comma = line.find(',');
    if (set == std::string::npos || comma == std::string::npos) continue;
    const std::string reg = line.substr(set + 4, comma - set - 4);
    std::istringstream rest(line.substr(comma + 1));
    for (std::string field; std::getline(rest, field, ',');) {
      const size_t eq = field.find(" = ");
      if (eq == std::string::npos) continue;
      const size_t name = field.find_first_not_of(' ');
      std::string value = field.substr(eq + 3);
      if (!value.empty() && value.back() == ';') value.pop_back();
      fields[reg + "." + field.substr(name, eq - name)] = value;
    }
  }
  return fields;
}

struct row {
  const char* field;
  const char* value;
};

void expect_fields(npu_section* s, const std::vector<row>& rows) {
  ASSERT_NE(s, nullptr);
  const std::map<std::string, std::string> fields = listed_fields(s);
  for (const row& r : rows) {
    const auto it = fields.find(r.field);
    ASSERT_NE(it, fields.end()) << r.field;
    EXPECT_EQ(it->second, r.value) << r.field;
  }
}

// The loop-B kernel with the shared builders open to the test.
class builder_probe : public npu_kernel_conv_loopb_tnti {
 public:
  builder_probe() : npu_kernel_conv_loopb_tnti("conv1") {}
  using npu_kernel::init_dma_input_cfg;
  using npu_kernel::init_dma_output_cfg;
};

using params = std::vector<std::pair<uint32_t, uint32_t>>;

void set_keys(npu_kernel& k, const params& values) {
  for (auto [key, value] : values) k.set_param(key, value);
}

void set_keys(npu_kernel& k, uint32_t xout, uint32_t yout, uint32_t no_slice) {
  set_keys(k, {{0, xout}, {1, yout}, {2, no_slice}, {3, 32}, {6, 2}, {7, 2}, {8, 1}, {9, 32}});
}

// The kernel's sections for the parameters: the tiling derived, the items
// placed as memory planning places them, the sections built.
npu_bin_obj built(npu_kernel& k, const params& values, uint32_t out_channels) {
  npu_bin_obj obj;
  set_keys(k, values);
  EXPECT_EQ(k.initialize(false), 0);
  kernel_test::place(k, out_channels);
  EXPECT_EQ(k.initialize(true), 0);
  k.get_npu_obj(obj);
  return obj;
}

// The layer of the builder cases: an 8 x 8 input of `ni` 8-bit channels
// (zero point -128), a 3 x 3 window at stride 1 with padding 1, output tiles
// of 4 x 4 in 2 x 2 tiles, so that the far edge needs one row and one
// column of padding: 3 - 1 + 2 * 4 - 8 - 1 = 1.
void builder_layer(builder_probe& k, uint32_t ni) {
  kernel_test::configure(k, {8, 8, 32, 8, 8, 32, 3, 3, 1, 1});
  set_keys(k, 4, 4, 32);
  ASSERT_EQ(k.initialize(false), 0);
  k.config_data(NPU_DATA_INPUT, kernel_test::tensor(8, 8, ni, 1, NPU_QUANT_TF8, -128, 0.5));
  kernel_test::place(k, 64);
}

npu_tiling_descriptor_i input_tiles(uint32_t ni_slice) {
  npu_tiling_descriptor_i td{};
  td.xin_slice = td.yin_slice = 6;  // (4 - 1) * 1 + 3
  td.xout_slice = td.yout_slice = 4;
  td.ni_slice = ni_slice;
  td.x_blocks = td.y_blocks = 2;
  td.ni_blocks = 1;
  td.no_blocks = 1;
  td.ni_group = 32;
  return td;
}

constexpr npu_data_descriptor_i kInputSide{2, 1, 0, 1, true, 2};    // TCM 2, 8 bits, 2 buffers
constexpr npu_data_descriptor_i kOutputSide{0, 1, 128, 1, true, 2};  // TCM 0 at 0x80, 2 buffers

TEST(DmaBuilderRegisters, ReadModeThreeTilesPixelsOfAllChannels) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  builder_layer(k, 32);
  // No input layout: a row is the input's 8 pixels, A = 32 channels; a =
  // d = 32 bytes, overlaps 3 - 1 = 2, padding 1.
  ASSERT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, kInputSide, 0, 1, input_tiles(32), false, 3, false), 0);
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  expect_fields(obj.dma[NPU_DATA_INPUT], {
      {"DMA_RD_START_ADDR.START_ADDR", "$_1"},              // no layout: offset 0
      {"DMA_RD_CFG.DMA_DIMENSION", "0x2"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x1"},  // d / WS - 1 = 32 / 16 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x0"},         // ni_blocks - 1
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x2"},            // cs / WS = 32 / 16
      {"DMA_RD_DIM1_BLK_SIZE.DIM1_BLK_SIZE", "0x5"},        // xin - 1
      {"DMA_RD_DIM1_STRIPE_SIZE.DIM1_NUM_BLKS", "0x1"},     // x_blocks - 1
      {"DMA_RD_STRIDE_DIM1.STRIDE_DIM1", "0x8"},            // a (xin - ovx) / WS = 32 * 4 / 16
      {"DMA_RD_STRIDE_DIM1_FIRST.STRIDE_DIM1_FIRST", "0x6"},  // a (xin - ovx - px) / WS = 32 * 3 / 16
      {"DMA_RD_DIM2_BLK_SIZE.DIM2_BLK_SIZE", "0x5"},        // yin - 1
      {"DMA_RD_DIM2_STRIPE_SIZE.DIM2_NUM_BLKS", "0x1"},     // y_blocks - 1
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0x40"},           // a row (yin - ovy) / WS = 32 * 8 * 4 / 16
      {"DMA_RD_STRIDE_DIM2_FIRST.STRIDE_DIM2_FIRST", "0x30"},  // a row (yin - ovy - py) / WS = 32 * 8 * 3 / 16
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x10"},                 // a row / WS = 32 * 8 / 16
      {"DMA_RD_DIM0_INCR.DIM0_INCR", "0x2"},                // a / WS
      {"DMA_RD_NUM_CMD_IT.NUM_CMD_IT", "0x0"},              // no_blocks - 1
      {"DMA_RD_PAD_TB.PAD_DIM1_TOP", "0x1"},                // px
      {"DMA_RD_PAD_TB.PAD_DIM1_BOTTOM", "0x1"},             // far-edge columns
      {"DMA_RD_PAD_TB.PAD_DIM2_TOP", "0x1"},                // py
      {"DMA_RD_PAD_TB.PAD_DIM2_BOTTOM", "0x1"},             // far-edge rows
      {"DMA_RD_PAD_VALUE.PAD_VALUE", "0x8080"},             // zero point 128 in both bytes
      {"DMA_RD_CLIENT_BUFF_CFG.CLT_NUM_BUF", "0x1"},        // 2 buffers on 1.1
  });
}

TEST(DmaBuilderRegisters, ReadModeFourTilesChannelGroups) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  builder_layer(k, 64);
  // 64 channels in 2 groups of 32; rows stored with one pixel of padding
  // on every side: row = 1 + 8 + 1 = 10 pixels, the first valid element
  // pb(0) + e(0) pb(1) + row A pb(3) = 0 + 32 + 10 * 64 = 672 bytes in.
  npu_data_layout_descriptor in;
  in.dim_count = 4;
  in.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  in.dims[1] = {NPU_DIM_X, 8, 1, 1};
  in.dims[2] = {NPU_DIM_NI, 2, 0, 0};
  in.dims[3] = {NPU_DIM_Y, 8, 1, 1};
  ASSERT_EQ(k.config_data_layout(NPU_DATA_INPUT, in), 0);
  ASSERT_EQ(k.init_dma_input_cfg(NPU_DATA_INPUT, kInputSide, 0, 1, input_tiles(64), false, 4, false), 0);
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  // g = 32, a = 64, n = 64 / 32 = 2.
  expect_fields(obj.dma[NPU_DATA_INPUT], {
      {"DMA_RD_START_ADDR.START_ADDR", "$_1+672"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x1"},  // g / WS - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x1"},         // n - 1
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x14"},           // g row / WS = 32 * 10 / 16
      {"DMA_RD_STRIDE_DIM1.STRIDE_DIM1", "0x8"},            // g (xin - ovx) / WS = 32 * 4 / 16
      {"DMA_RD_STRIDE_DIM1_FIRST.STRIDE_DIM1_FIRST", "0x6"},  // g (xin - ovx - px) / WS = 32 * 3 / 16
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0xa0"},           // a row (yin - ovy) / WS = 64 * 10 * 4 / 16
      {"DMA_RD_STRIDE_DIM2_FIRST.STRIDE_DIM2_FIRST", "0x78"},  // a row (yin - ovy - py) / WS = 64 * 10 * 3 / 16
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x28"},                 // a row / WS = 64 * 10 / 16
      {"DMA_RD_DIM0_INCR.DIM0_INCR", "0x2"},                // g / WS
      {"DMA_RD_C_DIM0_SIZE.C_DIM0_SIZE_DWORD", "0xb"},      // g xin / WS - 1 = 192 / 16 - 1
      {"DMA_RD_C_DIM0_SIZE.C_DIM0_SIZE_LAST", "0xb"},
      {"DMA_RD_P_STRIDE.P_STRIDE", "0x28"},                 // row bpv ni_slice / WS = 10 * 64 / 16
      {"DMA_RD_P_STRIDE_FIRST.P_STRIDE_FIRST", "0x28"},
      {"DMA_RD_CFG.CONCATE_EN", "0x1"},
      {"DMA_RD_CFG.XFR_SLIDE_DIR0_FIRST", "0x1"},
      {"DMA_RD_CFG.STRIPE_NUM_BLKS", "0x1"},                // ni_slice / ni_group - 1 = 2 - 1
      {"DMA_RD_C_PAD_TOP.C_PAD_TOP", "0x1"},                // g px / WS - 1 = 32 / 16 - 1
      {"DMA_RD_C_PAD_BOTTOM.C_PAD_BOTTOM", "0x1"},          // g bx / WS - 1
  });
}

TEST(DmaBuilderRegisters, ReadModeTwoMovesChannelBlocksAndBands) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  builder_probe k;
  builder_layer(k, 32);
  npu_tiling_descriptor_i td{};
  td.ni_slice = 32;
  td.ni_blocks = 2;
  td.x_blocks = 32;
  td.y_blocks = 3;
  td.no_blocks = 1;
  ASSERT_EQ(k.init_dma_input_cfg(NPU_DATA_WEIGHT, kInputSide, 0, 1, td, false, 2, false), 0);
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  // Dimension mode 1: d = 32 bytes per block, the bands through the
  // dimension-2 registers.
  expect_fields(obj.dma[NPU_DATA_WEIGHT], {
      {"DMA_RD_CFG.DMA_DIMENSION", "0x1"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x1"},  // d / WS - 1 = 32 / 16 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x1"},         // ni_blocks - 1
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x2"},            // d / WS, ni_blocks > 1
      {"DMA_RD_DIM2_BLK_SIZE.DIM2_BLK_SIZE", "0x2"},        // y_blocks - 1
      {"DMA_RD_DIM2_STRIPE_SIZE.DIM2_NUM_BLKS", "0x0"},     // 1 - 1
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0x0"},            // entry 1's stride, 0
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x2"},                  // x_blocks / WS = 32 / 16
  });
}

TEST(DmaBuilderRegisters, WriteModesThreeAndFour) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  // 64 allocated output channels: pb = 64 bytes; the output layout's rows
  // are 8 pixels.
  npu_data_layout_descriptor out;
  out.dim_count = 4;
  out.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  out.dims[1] = {NPU_DIM_X, 8, 0, 0};
  out.dims[2] = {NPU_DIM_NI, 2, 0, 0};
  out.dims[3] = {NPU_DIM_Y, 8, 0, 0};
  npu_tiling_descriptor_i td{};
  td.xout_slice = td.yout_slice = 4;
  td.ni_slice = 32;
  td.x_blocks = td.y_blocks = 2;
  td.ni_blocks = 2;
  td.ni_group = 32;
  struct Case {
    uint32_t mode;
    std::vector<row> rows;
  };
  const Case cases[] = {
      {4,
       {
           {"DMA_WR_CFG.DMA_DIMENSION", "0x2"},
           {"DMA_WR_DIM0_XSIZE.DIM0_BLK_SIZE_DWORD", "0x7"},  // xout bpv ng / WS - 1 = 4 * 32 / 16 - 1
           {"DMA_WR_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x1"},      // ni_blocks - 1
           {"DMA_WR_STRIDE_DIM0.STRIDE_DIM0", "0x10"},        // ni_slice bpv row / WS = 32 * 8 / 16
           {"DMA_WR_DIM1_XSIZE.DIM1_BLK_SIZE", "0x0"},        // ni_slice / ng - 1
           {"DMA_WR_DIM1_YSIZE.DIM1_NUM_BLKS", "0x1"},        // x_blocks - 1
           {"DMA_WR_STRIDE_DIM1.STRIDE_DIM1", "0x8"},         // xout bpv ng / WS = 128 / 16
           {"DMA_WR_DIM0_INCR.DIM0_INCR", "0x10"},            // row bpv ng / WS = 8 * 32 / 16
           {"DMA_WR_DIM2_XSIZE.DIM2_BLK_SIZE", "0x3"},        // yout - 1
           {"DMA_WR_DIM2_YSIZE.DIM2_NUM_BLKS", "0x1"},        // y_blocks - 1
           {"DMA_WR_STRIDE_DIM2.STRIDE_DIM2", "0x80"},        // row pb yout / WS = 8 * 64 * 4 / 16
           {"DMA_WR_ROW_INCR.ROW_INCR", "0x20"},              // row pb / WS = 8 * 64 / 16
           {"DMA_WR_CLIENT_BLK_SIZE_CFG.WRCLT_BLK_SIZE_DWORD", "0x1f"},  // 32 * 1 * 4 * 4 / 16 - 1
           {"DMA_WR_CLIENT_BLK_SIZE_CFG.WRCLT_LAST_BLK_SIZE", "0x1f"},   // no rows clipped
           {"DMA_WR_CLIENT_ADDR_CFG.CLT_START_ADDR", "0x80"},
           {"DMA_WR_CLIENT_BUFF_CFG.CLT_NUM_BUF", "0x1"},     // 2 buffers on 1.1
           {"DMA_WR_CFG.CLT_ADDR_LIMIT_EN", "0x1"},           // the layer has a bias
       }},
      {3,
       {
           {"DMA_WR_DIM0_XSIZE.DIM0_BLK_SIZE_DWORD", "0x1"},  // ni_slice bpv / WS - 1 = 32 / 16 - 1
           {"DMA_WR_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x1"},      // ni_blocks - 1
           {"DMA_WR_STRIDE_DIM0.STRIDE_DIM0", "0x2"},         // ni_slice bpv / WS
           {"DMA_WR_DIM1_XSIZE.DIM1_BLK_SIZE", "0x3"},        // xout - 1
           {"DMA_WR_STRIDE_DIM1.STRIDE_DIM1", "0x10"},        // pb xout / WS = 64 * 4 / 16
           {"DMA_WR_DIM0_INCR.DIM0_INCR", "0x4"},             // pb / WS = 64 / 16
           {"DMA_WR_STRIDE_DIM2.STRIDE_DIM2", "0x80"},        // row pb yout / WS = 8 * 64 * 4 / 16
           {"DMA_WR_ROW_INCR.ROW_INCR", "0x20"},              // row pb / WS
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    builder_probe k;
    builder_layer(k, 32);
    ASSERT_EQ(k.config_data_layout(NPU_DATA_OUTPUT, out), 0);
    ASSERT_EQ(k.init_dma_output_cfg(kOutputSide, 0, 1, td, false, c.mode), 0);
    npu_bin_obj obj;
    k.get_npu_obj(obj);
    expect_fields(obj.dma[NPU_DATA_OUTPUT], c.rows);
  }
}

// A loop-B layer: 8 x 8 x 32 to 8 x 8 x 64, 3 x 3, padding 1, output tiles
// of 4 x 4 x 32: xin = yin = 6, x_blocks = y_blocks = 2, no_blocks = 2, one
// group of 32 input channels; the far edge needs 3 - 1 + 2 * 4 - 8 - 1 = 1
// column and row of padding.
TEST(DmaBuilderRegisters, ChannelMajorConvolutionSetUp) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_loopb({8, 8, 32, 8, 8, 64, 3, 3, 1, 1});
  const npu_bin_obj obj = built(*k, {{0, 4}, {1, 4}, {2, 32}, {3, 32}, {6, 2}, {7, 2}, {8, 1}, {9, 32}}, 64);
  // Input: the 4-dimensional layout the kernel asks for, 8-pixel rows,
  // mode 4, g = a = 32.
  expect_fields(obj.dma[NPU_DATA_INPUT], {
      {"DMA_RD_CFG.SLIDE_DIR_0", "0x0"},
      {"DMA_RD_CFG.SLIDE_DIR_1", "0x1"},                    // x_blocks > 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x0"},         // 32 / 32 - 1
      {"DMA_RD_STRIDE_DIM1.STRIDE_DIM1", "0x8"},            // g (xin - ovx) / WS = 32 * 4 / 16
      {"DMA_RD_STRIDE_DIM1_FIRST.STRIDE_DIM1_FIRST", "0x6"},  // 32 * 3 / 16
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0x40"},           // a row (yin - ovy) / WS = 32 * 8 * 4 / 16
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x10"},                 // a row / WS = 32 * 8 / 16
      {"DMA_RD_C_DIM0_SIZE.C_DIM0_SIZE_DWORD", "0xb"},      // g xin / WS - 1 = 192 / 16 - 1
      {"DMA_RD_P_STRIDE.P_STRIDE", "0x10"},                 // row bpv ni_slice / WS = 8 * 32 / 16
      {"DMA_RD_CFG.STRIPE_NUM_BLKS", "0x0"},                // 32 / 32 - 1
      {"DMA_RD_NUM_CMD_IT.NUM_CMD_IT", "0x1"},              // no_blocks - 1
      {"DMA_RD_PAD_TB.PAD_DIM1_BOTTOM", "0x1"},
      {"DMA_RD_PAD_TB.PAD_DIM2_BOTTOM", "0x1"},
  });
  // Output: mode 4 with no_slice 32 per block, 64 channels of 8-pixel rows.
  expect_fields(obj.dma[NPU_DATA_OUTPUT], {
      {"DMA_WR_CFG.SLIDE_DIR_0", "0x1"},                    // x_blocks > 1
      {"DMA_WR_CFG.SLIDE_DIR_1", "0x2"},
      {"DMA_WR_DIM0_XSIZE.DIM0_BLK_SIZE_DWORD", "0x7"},     // xout bpv 32 / WS - 1 = 128 / 16 - 1
      {"DMA_WR_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x1"},         // no_blocks - 1
      {"DMA_WR_STRIDE_DIM0.STRIDE_DIM0", "0x10"},           // no_slice bpv row / WS = 32 * 8 / 16
      {"DMA_WR_DIM0_INCR.DIM0_INCR", "0x10"},               // row bpv 32 / WS
      {"DMA_WR_STRIDE_DIM2.STRIDE_DIM2", "0x80"},           // row pb yout / WS = 8 * 64 * 4 / 16
      {"DMA_WR_ROW_INCR.ROW_INCR", "0x20"},                 // row pb / WS = 8 * 64 / 16
      {"DMA_WR_CLIENT_BLK_SIZE_CFG.WRCLT_BLK_SIZE_DWORD", "0x1f"},  // 32 * 4 * 4 / 16 - 1
  });
  // Weights: S = 32 * 1 * 3 * 3 * 32 = 9216 bytes a block, one block per
  // output-channel block, G = S apart.
  expect_fields(obj.dma[NPU_DATA_WEIGHT], {
      {"DMA_RD_CFG.DMA_DIMENSION", "0x2"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x23f"},  // 9216 / 16 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x0"},         // kx_blocks ni_blocks ky_blocks - 1
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x240"},          // 9216 / 16
      {"DMA_RD_DIM1_STRIPE_SIZE.DIM1_NUM_BLKS", "0x0"},     // loop B: 1 - 1
      {"DMA_RD_DIM2_STRIPE_SIZE.DIM2_NUM_BLKS", "0x1"},     // no_blocks - 1
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0x240"},          // G / 16
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x0"},
      {"DMA_RD_NUM_CMD_IT.NUM_CMD_IT", "0x0"},
  });
  // Bias: 64 channels of 4 bytes in one block.
  expect_fields(obj.dma[NPU_DATA_BIAS], {
      {"DMA_RD_CFG.DMA_DIMENSION", "0x0"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0xf"},  // 256 / 16 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x0"},
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x10"},           // 256 / 16
  });
}

// The image-major convolution of a 64 x 64 x 3 image, 3 x 3, padding 1, to
// 32 channels: rows of X = 64 pixels, bands of 17 input rows for 15 output
// rows, 5 bands, one group of 3 channels; 14 columns of extra padding make
// the right side 15 pixels; the last band reaches (5 * 15 - 1) + 3 - 64 - 1
// = 12 rows below the input.
TEST(DmaBuilderRegisters, ImageMajorConvolutionInputAndBias) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_kernel<npu_kernel_conv_loopc_txtn>({64, 64, 3, 64, 64, 32, 3, 3, 1, 1}, "conv0");
  const npu_bin_obj obj = built(*k, {{6, 2}, {8, 2}}, 0);
  expect_fields(obj.dma[NPU_DATA_INPUT], {
      {"DMA_RD_START_ADDR.START_ADDR", "$_1"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x3"},  // B X / WS - 1 = 64 / 16 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x0"},         // x_blocks - 1
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x4"},            // B X / WS
      {"DMA_RD_DIM1_BLK_SIZE.DIM1_BLK_SIZE", "0x10"},       // yin - 1 = 17 - 1
      {"DMA_RD_DIM1_STRIPE_SIZE.DIM1_NUM_BLKS", "0x4"},     // y_blocks - 1
      {"DMA_RD_STRIDE_DIM1.STRIDE_DIM1", "0x3c"},           // yout sy X B / WS = 15 * 64 / 16
      {"DMA_RD_STRIDE_DIM1_FIRST.STRIDE_DIM1_FIRST", "0x38"},  // (sy yout - py) X B / WS = 14 * 64 / 16
      {"DMA_RD_DIM2_BLK_SIZE.DIM2_BLK_SIZE", "0x2"},        // ni_slice - 1
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0x300"},          // in_y X ni_slice B / WS = 64 * 64 * 3 / 16
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x100"},                // in_y X B / WS = 64 * 64 / 16
      {"DMA_RD_DIM0_INCR.DIM0_INCR", "0x4"},                // X B / WS
      {"DMA_RD_CFG.EXTEND16_EN", "0x1"},
      {"DMA_RD_CFG.CLT_FIXBUF_EN", "0x1"},
      {"DMA_RD_CLIENT_BUFF_CFG.CLT_BUF_SIZE", "0x1fd"},     // row_bytes yin ni / WS - 1 = 160 * 17 * 3 / 16 - 1
      {"DMA_RD_CLIENT_BUFF_CFG.CLT_NUM_BUF", "0x1"},        // i_buf 2 on 1.1
      {"DMA_RD_DIM0_PAD_L.PAD_LEFT", "0x1"},                // left_extra + px = 0 + 1
      {"DMA_RD_DIM0_PAD_R.PAD_RIGHT", "0xf"},               // right_pad: px + 14
      {"DMA_RD_DIM0_PAD_R.RIGHT_PAD_PATTERN", "0x0"},
      {"DMA_RD_PAD_TB.PAD_DIM1_BOTTOM", "0xc"},             // 12 rows below the input
      {"DMA_RD_PAD_TB.PAD_DIM1_TOP", "0x1"},                // py
      {"DMA_RD_PAD_VALUE.PAD_VALUE", "0x8080"},
  });
  // Hardware 1.1: 128-byte halves of the 2 groups of 16 channels, 2 * 16
  // bytes apart.
  expect_fields(obj.dma[NPU_DATA_BIAS], {
      {"DMA_RD_CFG.DMA_DIMENSION", "0x2"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x7"},  // 128 / 16 - 1
      {"DMA_RD_DIM1_BLK_SIZE.DIM1_BLK_SIZE", "0x3"},        // 2 no_blocks - 1 = 4 - 1
      {"DMA_RD_DIM0_INCR.DIM0_INCR", "0x2"},                // 2 no_slice / WS = 32 / 16
      {"DMA_RD_CFG.PIXEL_SIZE", "0x3"},
      {"DMA_RD_CLIENT_BUFF_CFG.CLT_NUM_BUF", "0x0"},        // one buffer
  });
}

TEST(DmaBuilderRegisters, ImageMajorBiasOnHardware20) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  auto k = kernel_test::make_kernel<npu_kernel_conv_loopc_txtn>({64, 64, 3, 64, 64, 32, 3, 3, 1, 1}, "conv0");
  // The 16-bit output the graph passes give it on 2.0.
  k->config_data(NPU_DATA_OUTPUT, kernel_test::tensor(64, 64, 32, 1, NPU_QUANT_TF16, -7, 1.0));
  const npu_bin_obj obj = built(*k, {}, 0);
  // One block of 4 no_aligned = 4 * 32 = 128 bytes.
  expect_fields(obj.dma[NPU_DATA_BIAS], {
      {"DMA_RD_CFG.DMA_DIMENSION", "0x0"},
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x3"},  // 128 / 32 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x0"},
  });
}

// The x-tiling convolution of the same image in tiles of 32 x 8 outputs:
// tiles of xin = round-up(3 + 31, 32) = 64 columns, 31 columns of stored
// right padding (64 - 64 + 1 * 32 - 1), so rows of X = 1 + 64 + 31 = 96;
// bands of yin = 3 + 7 = 10 rows, 8 of them; the last band reaches
// (8 * 8 - 1) + 3 - 64 - 1 = 1 row below the input.
TEST(DmaBuilderRegisters, XTilingInput) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_kernel<npu_kernel_conv_loopc_txtn_xtiling>({64, 64, 3, 64, 64, 32, 3, 3, 1, 1}, "conv0");
  const npu_bin_obj obj = built(*k, {{0, 32}, {1, 8}, {6, 2}, {8, 2}}, 0);
  expect_fields(obj.dma[NPU_DATA_INPUT], {
      {"DMA_RD_DIM0_BLK_SIZE.DIM0_BLK_SIZE_DWORD", "0x3"},  // B xin / WS - 1 = 64 / 16 - 1
      {"DMA_RD_DIM0_NUM_BLK.DIM0_NUM_BLKS", "0x1"},         // x_blocks - 1
      {"DMA_RD_STRIDE_DIM0.STRIDE_DIM0", "0x2"},            // xout sx B / WS = 32 / 16
      {"DMA_RD_STRIDE_DIM0_FIRST.STRIDE_DIM0_FIRST", "0x2"},
      {"DMA_RD_DIM1_BLK_SIZE.DIM1_BLK_SIZE", "0x9"},        // yin - 1
      {"DMA_RD_DIM1_STRIPE_SIZE.DIM1_NUM_BLKS", "0x7"},     // y_blocks - 1
      {"DMA_RD_STRIDE_DIM1.STRIDE_DIM1", "0x30"},           // yout sy X B / WS = 8 * 96 / 16
      {"DMA_RD_STRIDE_DIM1_FIRST.STRIDE_DIM1_FIRST", "0x2a"},  // (sy yout - py) X B / WS = 7 * 96 / 16
      {"DMA_RD_STRIDE_DIM2.STRIDE_DIM2", "0x480"},          // in_y X ni_slice B / WS = 64 * 96 * 3 / 16
      {"DMA_RD_ROW_INCR.ROW_INCR", "0x180"},                // in_y X B / WS = 64 * 96 / 16
      {"DMA_RD_DIM0_INCR.DIM0_INCR", "0x6"},                // X B / WS = 96 / 16
      {"DMA_RD_CLIENT_BUFF_CFG.CLT_BUF_SIZE", "0xef"},      // ni yin 2 xin / WS - 1 = 3 * 10 * 128 / 16 - 1
      {"DMA_RD_PAD_TB.PAD_DIM1_BOTTOM", "0x1"},
      {"DMA_RD_PAD_TB.PAD_DIM1_TOP", "0x1"},
  });
  const std::map<std::string, std::string> fields = listed_fields(obj.dma[NPU_DATA_INPUT]);
  // The padding is stored in the rows: none is added on the sides.
  EXPECT_EQ(fields.count("DMA_RD_DIM0_PAD_L.PAD_LEFT"), 0u);
  EXPECT_EQ(fields.count("DMA_RD_DIM0_PAD_R.PAD_RIGHT"), 0u);
}

}  // namespace
