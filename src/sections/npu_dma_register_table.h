#pragma once

// The DMA registers of both hardware versions, described once. The two
// version maps and their text orders are computed from these rows at compile
// time (dma_register_mapping_1_1.cpp, dma_register_mapping_2_0.cpp), and the
// register names from the same rows (npu_dma_register_map.cpp); nothing else
// includes this header.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sections/npu_dma_reg_field.h"
#include "sections/npu_hw.h"

namespace npu_dma_table {

constexpr uint32_t kNoOffset = 0xFFFFFFFFu;  // the register does not exist on the version

// How the 1.1 listing orders a register's fields.
enum order_11 : uint8_t {
  kAsOn20,             // the 2.0 order, without the fields the 1.1 map lacks
  kReversedWithout11,  // the 2.0 fields reversed, printed though 1.1 has no place for them
};

struct register_row {
  npu_dma_register reg;
  const char* name;
  uint32_t offset_11;
  uint32_t offset_20;
  order_11 text_11;
};

struct place {
  uint8_t lsb;
  uint8_t width;  // 0: the version's map lacks the field
};
constexpr place kLacks{0, 0};

// Fields of each register in the order the 2.0 listing prints them.
struct field_row {
  npu_dma_register reg;
  npu_dma_register_field field;
  place on_11;
  place on_20;
  bool printed;
};

constexpr register_row kRegisters[] = {
    {DMA_WR_CFG, "DMA_WR_CFG", 0x00, 0x00, kAsOn20},
    {DMA_WR_NUM_CMD_IT, "DMA_WR_NUM_CMD_IT", 0x04, 0x04, kAsOn20},
    {DMA_WR_START_ADDR, "DMA_WR_START_ADDR", 0x08, 0x08, kAsOn20},
    {DMA_WR_MAX_ADDR, "DMA_WR_MAX_ADDR", 0x0C, 0x0C, kAsOn20},
    {DMA_WR_STRIDE_DIM0, "DMA_WR_STRIDE_DIM0", 0x10, 0x10, kAsOn20},
    {DMA_WR_STRIDE_DIM1, "DMA_WR_STRIDE_DIM1", 0x14, 0x14, kAsOn20},
    {DMA_WR_STRIDE_DIM2, "DMA_WR_STRIDE_DIM2", 0x18, 0x18, kAsOn20},
    {DMA_WR_ROW_INCR, "DMA_WR_ROW_INCR", 0x1C, 0x1C, kAsOn20},
    {DMA_WR_DIM0_XSIZE, "DMA_WR_DIM0_XSIZE", 0x20, 0x20, kAsOn20},
    {DMA_WR_DIM0_INCR, "DMA_WR_DIM0_INCR", 0x24, 0x24, kAsOn20},
    {DMA_WR_DIM0_NUM_BLK, "DMA_WR_DIM0_NUM_BLK", 0x28, 0x28, kAsOn20},
    {DMA_WR_DIM1_XSIZE, "DMA_WR_DIM1_XSIZE", 0x2C, 0x2C, kAsOn20},
    {DMA_WR_DIM1_YSIZE, "DMA_WR_DIM1_YSIZE", 0x30, 0x30, kAsOn20},
    {DMA_WR_DIM2_XSIZE, "DMA_WR_DIM2_XSIZE", 0x34, 0x34, kAsOn20},
    {DMA_WR_DIM2_YSIZE, "DMA_WR_DIM2_YSIZE", 0x38, 0x38, kAsOn20},
    {DMA_WR_CLIENT_BLK_SIZE_CFG, "DMA_WR_CLIENT_BLK_SIZE_CFG", 0x3C, 0x3C, kAsOn20},
    {DMA_WR_CLIENT_ADDR_CFG, "DMA_WR_CLIENT_ADDR_CFG", 0x40, 0x40, kAsOn20},
    {DMA_WR_CLIENT_BUFF_CFG, "DMA_WR_CLIENT_BUFF_CFG", 0x44, 0x44, kAsOn20},
    {DMA_WR_P_STRIDE, "DMA_WR_P_STRIDE", 0x4C, 0x4C, kAsOn20},
    {DMA_WR_KWYF_CFG, "DMA_WR_KWYF_CFG", 0x50, 0x50, kReversedWithout11},
    {DMA_WR_META_START_ADDR, "DMA_WR_META_START_ADDR", 0x54, 0x54, kReversedWithout11},
    {DMA_WR_KWYF_THRESHOLD, "DMA_WR_KWYF_THRESHOLD", 0x58, 0x58, kReversedWithout11},
    {DMA_RD_CFG, "DMA_RD_CFG", 0x00, 0x00, kAsOn20},
    {DMA_RD_NUM_CMD_IT, "DMA_RD_NUM_CMD_IT", 0x04, 0x04, kAsOn20},
    {DMA_RD_START_ADDR, "DMA_RD_START_ADDR", 0x08, 0x08, kAsOn20},
    {DMA_RD_START_ADDR1, "DMA_RD_START_ADDR1", 0x08, 0x08, kAsOn20},
    {DMA_RD_END_ADDR0, "DMA_RD_END_ADDR0", 0x0C, 0x0C, kAsOn20},
    {DMA_RD_MAX_ADDR, "DMA_RD_MAX_ADDR", 0x14, 0x14, kAsOn20},
    {DMA_RD_MAX_ADDR1, "DMA_RD_MAX_ADDR1", 0x14, 0x14, kAsOn20},
    {DMA_RD_STRIDE_DIM0, "DMA_RD_STRIDE_DIM0", 0x1C, 0x1C, kAsOn20},
    {DMA_RD_STRIDE_DIM0_FIRST, "DMA_RD_STRIDE_DIM0_FIRST", 0x20, 0x20, kAsOn20},
    {DMA_RD_STRIDE_DIM1, "DMA_RD_STRIDE_DIM1", 0x24, 0x24, kAsOn20},
    {DMA_RD_STRIDE_DIM1_FIRST, "DMA_RD_STRIDE_DIM1_FIRST", 0x28, 0x28, kAsOn20},
    {DMA_RD_STRIDE_DIM2, "DMA_RD_STRIDE_DIM2", 0x2C, 0x2C, kAsOn20},
    {DMA_RD_STRIDE_DIM2_FIRST, "DMA_RD_STRIDE_DIM2_FIRST", 0x30, 0x30, kAsOn20},
    {DMA_RD_ROW_INCR, "DMA_RD_ROW_INCR", 0x34, 0x34, kAsOn20},
    {DMA_RD_DIM0_BLK_SIZE, "DMA_RD_DIM0_BLK_SIZE", 0x38, 0x38, kAsOn20},
    {DMA_RD_DIM0_INCR, "DMA_RD_DIM0_INCR", 0x3C, 0x3C, kAsOn20},
    {DMA_RD_DIM0_NUM_BLK, "DMA_RD_DIM0_NUM_BLK", 0x40, 0x40, kAsOn20},
    {DMA_RD_DIM1_BLK_SIZE, "DMA_RD_DIM1_BLK_SIZE", 0x44, 0x44, kAsOn20},
    {DMA_RD_DIM1_STRIPE_SIZE, "DMA_RD_DIM1_STRIPE_SIZE", 0x48, 0x48, kAsOn20},
    {DMA_RD_DIM2_BLK_SIZE, "DMA_RD_DIM2_BLK_SIZE", 0x4C, 0x4C, kAsOn20},
    {DMA_RD_DIM2_STRIPE_SIZE, "DMA_RD_DIM2_STRIPE_SIZE", 0x50, 0x50, kAsOn20},
    {DMA_RD_DIM0_PAD_L, "DMA_RD_DIM0_PAD_L", 0x54, 0x58, kAsOn20},
    {DMA_RD_DIM0_PAD_R, "DMA_RD_DIM0_PAD_R", 0x58, 0x5C, kAsOn20},
    {DMA_RD_PAD_TB, "DMA_RD_PAD_TB", 0x5C, 0x60, kAsOn20},
    {DMA_RD_DIM0_CROP, "DMA_RD_DIM0_CROP", 0x60, 0x64, kAsOn20},
    {DMA_RD_CLIENT_ADDR_CFG, "DMA_RD_CLIENT_ADDR_CFG", 0x64, 0x68, kAsOn20},
    {DMA_RD_CLIENT_BUFF_CFG, "DMA_RD_CLIENT_BUFF_CFG", 0x68, 0x6C, kAsOn20},
    {DMA_RD_PAD_VALUE, "DMA_RD_PAD_VALUE", 0x70, 0x74, kAsOn20},
    {DMA_RD_P_STRIDE, "DMA_RD_P_STRIDE", 0x74, 0x78, kAsOn20},
    {DMA_RD_P_STRIDE_FIRST, "DMA_RD_P_STRIDE_FIRST", 0x78, 0x7C, kAsOn20},
    {DMA_RD_C_DIM0_SIZE, "DMA_RD_C_DIM0_SIZE", 0x7C, 0x80, kAsOn20},
    {DMA_RD_C_PAD_TOP, "DMA_RD_C_PAD_TOP", 0x80, 0x84, kAsOn20},
    {DMA_RD_C_PAD_BOTTOM, "DMA_RD_C_PAD_BOTTOM", 0x84, 0x88, kAsOn20},
    {DMA_RD_KWYF_CFG, "DMA_RD_KWYF_CFG", kNoOffset, 0x8C, kAsOn20},
    {DMA_RD_META_START_ADDR, "DMA_RD_META_START_ADDR", kNoOffset, 0x90, kAsOn20},
    {DMA_RD_META_END_ADDR, "DMA_RD_META_END_ADDR", kNoOffset, 0x94, kAsOn20},
};

// register, field, place on 1.1, place on 2.0, printed
constexpr field_row kFields[] = {
    {DMA_WR_CFG, MACRO_TILE_EN, kLacks, {26, 1}, true},
    {DMA_WR_CFG, XFR_SLIDE_DIR0_FIRST, {25, 1}, {25, 1}, true},
    {DMA_WR_CFG, STRIPE_NUM_BLKS, {19, 6}, {19, 6}, true},
    {DMA_WR_CFG, PIXEL_SIZE, {16, 2}, {16, 2}, true},
    {DMA_WR_CFG, BURST_LEN, {14, 2}, {14, 2}, true},
    {DMA_WR_CFG, SLIDE_DIR_0, {12, 2}, {12, 2}, true},
    {DMA_WR_CFG, SLIDE_DIR_1, {10, 2}, {10, 2}, true},
    {DMA_WR_CFG, DMA_DIMENSION, {8, 2}, {8, 2}, true},
    {DMA_WR_CFG, INPLACE_EN, {4, 1}, {4, 1}, true},
    {DMA_WR_CFG, CLT_ADDR_LIMIT_EN, {3, 1}, {3, 1}, true},
    {DMA_WR_CFG, MAL_EN, {0, 1}, {0, 1}, true},
    {DMA_WR_NUM_CMD_IT, NUM_CMD_IT, {0, 15}, {0, 15}, true},
    {DMA_WR_START_ADDR, START_ADDR, {0, 32}, {0, 32}, true},
    {DMA_WR_MAX_ADDR, MAX_ADDR, {0, 32}, {0, 32}, true},
    {DMA_WR_STRIDE_DIM0, STRIDE_DIM0, {0, 28}, {0, 28}, true},
    {DMA_WR_STRIDE_DIM1, STRIDE_DIM1, {0, 28}, {0, 28}, true},
    {DMA_WR_STRIDE_DIM2, STRIDE_DIM2, {0, 28}, {0, 28}, true},
    {DMA_WR_ROW_INCR, ROW_INCR, {0, 21}, {0, 21}, true},
    {DMA_WR_DIM0_XSIZE, DIM0_LAST_BLK_SIZE, {16, 16}, {16, 16}, true},
    {DMA_WR_DIM0_XSIZE, DIM0_BLK_SIZE_DWORD, {0, 16}, {0, 16}, true},
    {DMA_WR_DIM0_INCR, DIM0_INCR, {0, 21}, {0, 21}, true},
    {DMA_WR_DIM0_NUM_BLK, DIM0_NUM_BLKS, {0, 14}, {0, 14}, true},
    {DMA_WR_DIM1_XSIZE, DIM1_LAST_BLK_SIZE, {16, 10}, {16, 10}, true},
    {DMA_WR_DIM1_XSIZE, DIM1_BLK_SIZE, {0, 10}, {0, 10}, true},
    {DMA_WR_DIM1_YSIZE, DIM1_NUM_BLKS, {0, 14}, {0, 14}, true},
    {DMA_WR_DIM2_XSIZE, DIM2_LAST_BLK_SIZE, {16, 10}, {16, 10}, true},
    {DMA_WR_DIM2_XSIZE, DIM2_BLK_SIZE, {0, 10}, {0, 10}, true},
    {DMA_WR_DIM2_YSIZE, DIM2_NUM_BLKS, {0, 14}, {0, 14}, true},
    {DMA_WR_CLIENT_BLK_SIZE_CFG, WRCLT_LAST_BLK_SIZE, {16, 14}, {16, 14}, true},
    {DMA_WR_CLIENT_BLK_SIZE_CFG, WRCLT_BLK_SIZE_DWORD, {0, 14}, {0, 14}, true},
    {DMA_WR_CLIENT_ADDR_CFG, CLT_ID, {28, 3}, {28, 3}, true},
    {DMA_WR_CLIENT_ADDR_CFG, CLT_START_ADDR, {0, 21}, {0, 21}, true},
    {DMA_WR_CLIENT_BUFF_CFG, CLT_NUM_BUF, {0, 2}, {0, 4}, true},
    {DMA_WR_CLIENT_BUFF_CFG, CLT_BUF_SIZE, {16, 14}, {16, 14}, false},
    {DMA_WR_P_STRIDE, P_STRIDE, {0, 32}, {0, 32}, true},
    {DMA_WR_KWYF_CFG, KWYF_EN, kLacks, {0, 1}, true},
    {DMA_WR_KWYF_CFG, COALESCE_BPASS_EN, kLacks, {1, 1}, true},
    {DMA_WR_KWYF_CFG, CACHE_BPASS_EN, kLacks, {2, 1}, true},
    {DMA_WR_KWYF_CFG, FORCE_PCM_EN, kLacks, {3, 1}, true},
    {DMA_WR_KWYF_CFG, SUBTILE_BPASS_EN, kLacks, {4, 1}, true},
    {DMA_WR_META_START_ADDR, META_START_ADDR, kLacks, {0, 32}, true},
    {DMA_WR_KWYF_THRESHOLD, TH_MIN_VAL_SHIFT, kLacks, {0, 4}, true},
    {DMA_WR_KWYF_THRESHOLD, TH_MINMAX_PRED_SCALE, kLacks, {8, 8}, true},
    {DMA_WR_KWYF_THRESHOLD, TH_SPAT_PRED_SCALE, kLacks, {16, 4}, true},
    {DMA_WR_KWYF_THRESHOLD, TH_CNT_MAX_BLK_VAL, kLacks, {24, 8}, true},
    {DMA_RD_CFG, RE_CONCATE_EN, kLacks, {29, 1}, true},
    {DMA_RD_CFG, MACRO_TILE_EN, kLacks, {28, 1}, true},
    {DMA_RD_CFG, XFR_SLIDE_DIR0_FIRST, {27, 5}, {27, 1}, true},
    {DMA_RD_CFG, STRIPE_NUM_BLKS, {21, 6}, {21, 6}, true},
    {DMA_RD_CFG, CONCATE_EN, {20, 1}, {20, 1}, true},
    {DMA_RD_CFG, EXTEND16_EN, {19, 1}, {19, 1}, true},
    {DMA_RD_CFG, SIGN_EXT_EN, {18, 1}, {18, 1}, true},
    {DMA_RD_CFG, PIXEL_SIZE, {16, 2}, {16, 2}, true},
    {DMA_RD_CFG, BURST_LEN, {14, 2}, {14, 2}, true},
    {DMA_RD_CFG, SLIDE_DIR_0, {12, 2}, {12, 2}, true},
    {DMA_RD_CFG, SLIDE_DIR_1, {10, 2}, {10, 2}, true},
    {DMA_RD_CFG, DMA_DIMENSION, {8, 2}, {8, 2}, true},
    {DMA_RD_CFG, CLT_FIXBUF_EN, {7, 1}, {7, 1}, true},
    {DMA_RD_CFG, ZERO_PAD_EN, {6, 1}, {6, 1}, true},
    {DMA_RD_CFG, MULTI_BUFF_EN, {5, 1}, {5, 1}, true},
    {DMA_RD_CFG, INPLACE_EN, {4, 1}, {4, 1}, true},
    {DMA_RD_CFG, CLT_ADDR_LIMIT_EN, {3, 1}, {3, 1}, true},
    {DMA_RD_CFG, CROP_R_EN, {2, 1}, {2, 1}, true},
    {DMA_RD_CFG, CROP_L_EN, {1, 1}, {1, 1}, true},
    {DMA_RD_CFG, MAL_EN, {0, 1}, {0, 1}, true},
    {DMA_RD_NUM_CMD_IT, NUM_CMD_IT, {0, 15}, {0, 15}, true},
    {DMA_RD_START_ADDR, START_ADDR, {0, 32}, {0, 32}, true},
    {DMA_RD_START_ADDR1, START_ADDR1, {0, 32}, {0, 32}, true},
    {DMA_RD_END_ADDR0, END_ADDR0, {0, 32}, {0, 32}, true},
    {DMA_RD_MAX_ADDR, MAX_ADDR, {0, 32}, {0, 32}, true},
    {DMA_RD_MAX_ADDR1, MAX_ADDR1, {0, 32}, {0, 32}, true},
    {DMA_RD_STRIDE_DIM0, STRIDE_DIM0, {0, 28}, {0, 28}, true},
    {DMA_RD_STRIDE_DIM0_FIRST, STRIDE_DIM0_FIRST, {0, 28}, {0, 28}, true},
    {DMA_RD_STRIDE_DIM1, STRIDE_DIM1, {0, 28}, {0, 28}, true},
    {DMA_RD_STRIDE_DIM1_FIRST, STRIDE_DIM1_FIRST, {0, 28}, {0, 28}, true},
    {DMA_RD_STRIDE_DIM2, STRIDE_DIM2, {0, 28}, {0, 28}, true},
    {DMA_RD_STRIDE_DIM2_FIRST, STRIDE_DIM2_FIRST, {0, 28}, {0, 28}, true},
    {DMA_RD_ROW_INCR, ROW_INCR, {0, 21}, {0, 21}, true},
    {DMA_RD_DIM0_BLK_SIZE, DIM0_LAST_BLK_SIZE, {16, 16}, {16, 16}, true},
    {DMA_RD_DIM0_BLK_SIZE, DIM0_BLK_SIZE_DWORD, {0, 16}, {0, 16}, true},
    {DMA_RD_DIM0_INCR, DIM0_INCR, {0, 21}, {0, 21}, true},
    {DMA_RD_DIM0_NUM_BLK, DIM0_NUM_BLKS, {0, 14}, {0, 14}, true},
    {DMA_RD_DIM1_BLK_SIZE, DIM1_LAST_BLK_SIZE, {16, 10}, {16, 10}, true},
    {DMA_RD_DIM1_BLK_SIZE, DIM1_BLK_SIZE, {0, 10}, {0, 10}, true},
    {DMA_RD_DIM1_STRIPE_SIZE, DIM1_NUM_BLKS, {0, 14}, {0, 14}, true},
    {DMA_RD_DIM2_BLK_SIZE, DIM2_LAST_BLK_SIZE, {16, 10}, {16, 10}, true},
    {DMA_RD_DIM2_BLK_SIZE, DIM2_BLK_SIZE, {0, 10}, {0, 10}, true},
    {DMA_RD_DIM2_STRIPE_SIZE, DIM2_NUM_BLKS, {0, 14}, {0, 14}, true},
    {DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_3, {28, 4}, {28, 4}, true},
    {DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_2, {24, 4}, {24, 4}, true},
    {DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_1, {20, 4}, {20, 4}, true},
    {DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_0, {16, 4}, {16, 4}, true},
    {DMA_RD_DIM0_PAD_L, LEFT_PAD_PATTERN, {8, 2}, {8, 2}, true},
    {DMA_RD_DIM0_PAD_L, PAD_LEFT, {0, 4}, {0, 4}, true},
    {DMA_RD_DIM0_PAD_R, RIGHT_PAD_IDX_3, {28, 4}, {28, 4}, true},
    {DMA_RD_DIM0_PAD_R, RIGHT_PAD_IDX_2, {24, 4}, {24, 4}, true},
    {DMA_RD_DIM0_PAD_R, RIGHT_PAD_IDX_1, {20, 4}, {20, 4}, true},
    {DMA_RD_DIM0_PAD_R, RIGHT_PAD_IDX_0, {16, 4}, {16, 4}, true},
    {DMA_RD_DIM0_PAD_R, RIGHT_PAD_PATTERN, {8, 2}, {8, 2}, true},
    {DMA_RD_DIM0_PAD_R, PAD_RIGHT, {0, 4}, {0, 4}, true},
    {DMA_RD_PAD_TB, DIM2_TOP_PATTERN, {24, 2}, {24, 2}, true},
    {DMA_RD_PAD_TB, PAD_DIM2_TOP, {20, 4}, {20, 4}, true},
    {DMA_RD_PAD_TB, DIM2_BOTTOM_PATTERN, {16, 2}, {16, 2}, true},
    {DMA_RD_PAD_TB, PAD_DIM2_BOTTOM, {12, 4}, {12, 4}, true},
    {DMA_RD_PAD_TB, PAD_DIM1_TOP, {6, 4}, {6, 4}, true},
    {DMA_RD_PAD_TB, PAD_DIM1_BOTTOM, {0, 4}, {0, 4}, true},
    {DMA_RD_DIM0_CROP, CROP_FIRST_PIXEL, {0, 4}, {0, 5}, true},
    {DMA_RD_DIM0_CROP, CROP_LAST_PIXEL, {8, 4}, {8, 5}, true},
    {DMA_RD_CLIENT_ADDR_CFG, CLT_ID, {28, 3}, {28, 3}, true},
    {DMA_RD_CLIENT_ADDR_CFG, CLT_START_ADDR, {0, 21}, {0, 21}, true},
    {DMA_RD_CLIENT_BUFF_CFG, CLT_BUF_SIZE, {16, 14}, {16, 14}, true},
    {DMA_RD_CLIENT_BUFF_CFG, CLT_NUM_BUF, {0, 2}, {0, 4}, true},
    {DMA_RD_PAD_VALUE, PAD_VALUE, {0, 16}, {0, 16}, true},
    {DMA_RD_P_STRIDE, P_STRIDE, {0, 28}, {0, 28}, true},
    {DMA_RD_P_STRIDE_FIRST, P_STRIDE_FIRST, {0, 28}, {0, 28}, true},
    {DMA_RD_C_DIM0_SIZE, C_DIM0_SIZE_LAST, {16, 16}, {16, 16}, true},
    {DMA_RD_C_DIM0_SIZE, C_DIM0_SIZE_DWORD, {0, 16}, {0, 16}, true},
    {DMA_RD_C_PAD_TOP, C_PAD_TOP_LAST, {16, 16}, {16, 16}, true},
    {DMA_RD_C_PAD_TOP, C_PAD_TOP, {0, 16}, {0, 16}, true},
    {DMA_RD_C_PAD_BOTTOM, C_PAD_BOTTOM_LAST, {16, 16}, {16, 16}, true},
    {DMA_RD_C_PAD_BOTTOM, C_PAD_BOTTOM, {0, 16}, {0, 16}, true},
    {DMA_RD_KWYF_CFG, KWYF_EN, kLacks, {0, 1}, true},
    {DMA_RD_KWYF_CFG, FORCE_PCM_EN, kLacks, {1, 1}, true},
    {DMA_RD_KWYF_CFG, SUBTILE_BPASS_EN, kLacks, {2, 1}, true},
    {DMA_RD_META_START_ADDR, META_START_ADDR, kLacks, {0, 32}, true},
    {DMA_RD_META_END_ADDR, META_END_ADDR, kLacks, {0, 32}, true},
};

constexpr place place_on(const field_row& f, npu_version v) { return v == NPU_VERSION_1_1 ? f.on_11 : f.on_20; }

constexpr uint32_t offset_on(const register_row& r, npu_version v) {
  return v == NPU_VERSION_1_1 ? r.offset_11 : r.offset_20;
}

// The version's map: each register's fields ascending by field id.
template <std::size_t N>
constexpr std::array<npu_dma_reg_field, N> build_map(npu_version v) {
  std::array<npu_dma_reg_field, N> rows{};
  for (std::size_t r = 0; r < N; ++r) {
    npu_dma_reg_field& row = rows[r];
    row.reg = kRegisters[r].reg;
    row.offset = offset_on(kRegisters[r], v);
    row.default_value = 0;
    for (const field_row& f : kFields) {
      const place p = place_on(f, v);
      if (f.reg != row.reg || p.width == 0) {
        continue;
      }
      uint32_t i = row.field_count++;
      while (i > 0 && row.fields[i - 1].field > f.field) {
        row.fields[i] = row.fields[i - 1];
        --i;
      }
      row.fields[i].field = f.field;
      row.fields[i].info.lsb = p.lsb;
      row.fields[i].info.width = p.width;
    }
  }
  return rows;
}

// The version's text order.
template <std::size_t N>
constexpr std::array<npu_dma_register_text_row, N> build_text_order(npu_version v) {
  std::array<npu_dma_register_text_row, N> rows{};
  for (std::size_t r = 0; r < N; ++r) {
    npu_dma_register_text_row& row = rows[r];
    row.reg = kRegisters[r].reg;
    const bool reversed = v == NPU_VERSION_1_1 && kRegisters[r].text_11 == kReversedWithout11;
    for (const field_row& f : kFields) {
      if (f.reg != row.reg || !f.printed || (!reversed && place_on(f, v).width == 0)) {
        continue;
      }
      if (reversed) {
        for (uint32_t i = row.count; i > 0; --i) {
          row.fields[i] = row.fields[i - 1];
        }
        row.fields[0] = f.field;
        ++row.count;
      } else {
        row.fields[row.count++] = f.field;
      }
    }
  }
  return rows;
}

// What the image writer relies on: rows in id order, fields inside 32 bits
// and apart from each other, and offsets rising with the id inside each
// channel, except for the read registers that share a word.
template <std::size_t N>
constexpr bool map_is_sound(const std::array<npu_dma_reg_field, N>& map) {
  for (std::size_t r = 0; r < N; ++r) {
    if (map[r].reg != r || map[r].offset % 4 != 0 || map[r].field_count > NPU_DMA_MAX_FIELDS) {
      return false;
    }
    uint64_t used = 0;
    for (uint32_t i = 0; i < map[r].field_count; ++i) {
      const npu_dma_field_info& f = map[r].fields[i].info;
      if (f.width == 0 || f.lsb + f.width > 32) {
        return false;
      }
      const uint64_t bits = ((uint64_t{1} << f.width) - 1) << f.lsb;
      if ((used & bits) != 0) {
        return false;
      }
      used |= bits;
    }
    const bool channel_start = r == 0 || r == NPU_DMA_FIRST_READ_REGISTER;
    const bool shares_word = r == DMA_RD_START_ADDR1 || r == DMA_RD_MAX_ADDR1;
    if (!channel_start && !(shares_word ? map[r].offset == map[r - 1].offset : map[r].offset > map[r - 1].offset)) {
      return false;
    }
  }
  return true;
}

}  // namespace npu_dma_table
