/*
 * Checks the register tables for hardware 1.1 and 2.0: offsets, field places, names and listing
 * order. The first test turns each register into one line that combines both versions and compares
 * it with a written-out table, so an unintended change shows as a readable difference. The other
 * tests check the structure of the rows, the places where the 1.1 listing departs from 2.0, and
 * the ends of the name tables. Two kinds of row are compared throughout: the register row, which
 * holds the bit places, and the text row, which holds the order of printing.
 */
#include "sections/npu_dma_register_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pads to two digits, so 8 becomes "0x08". The buffer has room for five hex digits after the
// prefix and the closing zero; snprintf would cut off a longer number.
std::string hex_offset(uint32_t offset) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", offset);
  return text;
}

// Lowest bit and width, so "19:6" is a field of six bits that covers bits 19 to 24.
std::string place(const npu_dma_field_info& f) { return std::to_string(f.lsb) + ":" + std::to_string(f.width); }

// Searches just the first count entries. The slots behind them hold 0, which is a value a field
// number can have too, so reading on could report a field that the row does not list.
bool prints(const npu_dma_register_text_row& row, uint32_t field) {
  for (uint32_t i = 0; i < row.count; ++i) {
    if (row.fields[i] == field) {
      return true;
    }
  }
  return false;
}

// One register in the notation of the hardware manual's register table:
// id, name, offset on 1.1 and 2.0, then the fields in the 2.0 listing order
// with their 2.0 place, noting where 1.1 differs; fields the listing leaves
// out follow, marked.
std::string describe(uint32_t id) {
  const npu_dma_register reg = static_cast<npu_dma_register>(id);
  // Version 2 selects hardware 2.0 and version 1 selects 1.1. The 2.0 map has a row for all
  // registers, whereas the 1.1 row is null for the last three, whose offset is then shown as "-".
  const npu_dma_reg_field* r20 = npu_dma_register_map::for_version(2).row(reg);
  const npu_dma_reg_field* r11 = npu_dma_register_map::for_version(1).row(reg);
  const npu_dma_register_text_row* text = npu_dma_register_map::for_version(2).text_row(reg);
  std::string line = std::to_string(id) + " " + npu_dma_register_map::register_name(reg) + " " +
                     (r11 ? hex_offset(r11->offset) : "-") + " " + hex_offset(r20->offset) + ": ";
  // Notes on single fields make sense only where 1.1 has fields to compare. Without this test a
  // register such as DMA_WR_KWYF_CFG would have each of its fields marked "2.0 only"; it gets one
  // remark at the end of the line instead.
  const bool per_field_notes = r11 != nullptr && r11->field_count != 0;
  auto field_text = [&](uint32_t field) {
    const npu_dma_register_field f = static_cast<npu_dma_register_field>(field);
    // Relies on the field having a place in the 2.0 row, since the result of find is dereferenced
    // directly. Both callers below pass fields taken from the 2.0 tables.
    std::string t = std::string(npu_dma_register_map::field_name(f)) + " " + place(*r20->find(f));
    if (per_field_notes) {
      const npu_dma_field_info* on_11 = r11->find(f);
      if (on_11 == nullptr) {
        t += " (2.0 only)";
      } else if (on_11->lsb != r20->find(f)->lsb || on_11->width != r20->find(f)->width) {
        // A moved or resized field shows its old place as well: XFR_SLIDE_DIR0_FIRST in DMA_RD_CFG
        // reads "27:1 (1.1: 27:5)", with the same lowest bit but another width.
        t += " (1.1: " + place(*on_11) + ")";
      }
    }
    return t;
  };
  // Listed fields go first, in printing order. The register row is sorted by field number, so
  // taking the fields from there would lose that order.
  std::vector<std::string> parts;
  for (uint32_t i = 0; i < text->count; ++i) {
    parts.push_back(field_text(text->fields[i]));
  }
  // Picks up what the listing leaves out, so that a field missing from the text row is still
  // visible in the comparison. In DMA_WR_CLIENT_BUFF_CFG this is CLT_BUF_SIZE.
  for (uint32_t i = 0; i < r20->field_count; ++i) {
    if (!prints(*text, r20->fields[i].field)) {
      parts.push_back(field_text(r20->fields[i].field) + " (not printed)");
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    line += (i ? ", " : "") + parts[i];
  }
  // Tells a register that exists on 1.1 without fields from one that has no row there at all; for
  // the latter the "-" offset has already said so.
  if (r11 != nullptr && r11->field_count == 0) {
    line += "; no fields on 1.1";
  }
  return line;
}

TEST(NpuDmaRegisterMapTest, EveryRegisterMatchesTheRegisterTable) {
  // The position in this array is the register number, and each line repeats that number at its
  // start. A line put in the wrong place therefore fails by itself.
  const char* const expected[] = {
      "0 DMA_WR_CFG 0x00 0x00: MACRO_TILE_EN 26:1 (2.0 only), XFR_SLIDE_DIR0_FIRST 25:1, STRIPE_NUM_BLKS 19:6, PIXEL_SIZE 16:2, BURST_LEN 14:2, SLIDE_DIR_0 12:2, SLIDE_DIR_1 10:2, DMA_DIMENSION 8:2, INPLACE_EN 4:1, CLT_ADDR_LIMIT_EN 3:1, MAL_EN 0:1",
      "1 DMA_WR_NUM_CMD_IT 0x04 0x04: NUM_CMD_IT 0:15",
      "2 DMA_WR_START_ADDR 0x08 0x08: START_ADDR 0:32",
      "3 DMA_WR_MAX_ADDR 0x0C 0x0C: MAX_ADDR 0:32",
      "4 DMA_WR_STRIDE_DIM0 0x10 0x10: STRIDE_DIM0 0:28",
      "5 DMA_WR_STRIDE_DIM1 0x14 0x14: STRIDE_DIM1 0:28",
      "6 DMA_WR_STRIDE_DIM2 0x18 0x18: STRIDE_DIM2 0:28",
      "7 DMA_WR_ROW_INCR 0x1C 0x1C: ROW_INCR 0:21",
      "8 DMA_WR_DIM0_XSIZE 0x20 0x20: DIM0_LAST_BLK_SIZE 16:16, DIM0_BLK_SIZE_DWORD 0:16",
      "9 DMA_WR_DIM0_INCR 0x24 0x24: DIM0_INCR 0:21",
      "10 DMA_WR_DIM0_NUM_BLK 0x28 0x28: DIM0_NUM_BLKS 0:14",
      "11 DMA_WR_DIM1_XSIZE 0x2C 0x2C: DIM1_LAST_BLK_SIZE 16:10, DIM1_BLK_SIZE 0:10",
      "12 DMA_WR_DIM1_YSIZE 0x30 0x30: DIM1_NUM_BLKS 0:14",
      "13 DMA_WR_DIM2_XSIZE 0x34 0x34: DIM2_LAST_BLK_SIZE 16:10, DIM2_BLK_SIZE 0:10",
      "14 DMA_WR_DIM2_YSIZE 0x38 0x38: DIM2_NUM_BLKS 0:14",
      "15 DMA_WR_CLIENT_BLK_SIZE_CFG 0x3C 0x3C: WRCLT_LAST_BLK_SIZE 16:14, WRCLT_BLK_SIZE_DWORD 0:14",
      "16 DMA_WR_CLIENT_ADDR_CFG 0x40 0x40: CLT_ID 28:3, CLT_START_ADDR 0:21",
      "17 DMA_WR_CLIENT_BUFF_CFG 0x44 0x44: CLT_NUM_BUF 0:4 (1.1: 0:2), CLT_BUF_SIZE 16:14 (not printed)",
      "18 DMA_WR_P_STRIDE 0x4C 0x4C: P_STRIDE 0:32",
      "19 DMA_WR_KWYF_CFG 0x50 0x50: KWYF_EN 0:1, COALESCE_BPASS_EN 1:1, CACHE_BPASS_EN 2:1, FORCE_PCM_EN 3:1, SUBTILE_BPASS_EN 4:1; no fields on 1.1",
      "20 DMA_WR_META_START_ADDR 0x54 0x54: META_START_ADDR 0:32; no fields on 1.1",
      "21 DMA_WR_KWYF_THRESHOLD 0x58 0x58: TH_MIN_VAL_SHIFT 0:4, TH_MINMAX_PRED_SCALE 8:8, TH_SPAT_PRED_SCALE 16:4, TH_CNT_MAX_BLK_VAL 24:8; no fields on 1.1",
      "22 DMA_RD_CFG 0x00 0x00: RE_CONCATE_EN 29:1 (2.0 only), MACRO_TILE_EN 28:1 (2.0 only), XFR_SLIDE_DIR0_FIRST 27:1 (1.1: 27:5), STRIPE_NUM_BLKS 21:6, CONCATE_EN 20:1, EXTEND16_EN 19:1, SIGN_EXT_EN 18:1, PIXEL_SIZE 16:2, BURST_LEN 14:2, SLIDE_DIR_0 12:2, SLIDE_DIR_1 10:2, DMA_DIMENSION 8:2, CLT_FIXBUF_EN 7:1, ZERO_PAD_EN 6:1, MULTI_BUFF_EN 5:1, INPLACE_EN 4:1, CLT_ADDR_LIMIT_EN 3:1, CROP_R_EN 2:1, CROP_L_EN 1:1, MAL_EN 0:1",
      "23 DMA_RD_NUM_CMD_IT 0x04 0x04: NUM_CMD_IT 0:15",
      "24 DMA_RD_START_ADDR 0x08 0x08: START_ADDR 0:32",
      "25 DMA_RD_START_ADDR1 0x08 0x08: START_ADDR1 0:32",
      "26 DMA_RD_END_ADDR0 0x0C 0x0C: END_ADDR0 0:32",
      "27 DMA_RD_MAX_ADDR 0x14 0x14: MAX_ADDR 0:32",
      "28 DMA_RD_MAX_ADDR1 0x14 0x14: MAX_ADDR1 0:32",
      "29 DMA_RD_STRIDE_DIM0 0x1C 0x1C: STRIDE_DIM0 0:28",
      "30 DMA_RD_STRIDE_DIM0_FIRST 0x20 0x20: STRIDE_DIM0_FIRST 0:28",
      "31 DMA_RD_STRIDE_DIM1 0x24 0x24: STRIDE_DIM1 0:28",
      "32 DMA_RD_STRIDE_DIM1_FIRST 0x28 0x28: STRIDE_DIM1_FIRST 0:28",
      "33 DMA_RD_STRIDE_DIM2 0x2C 0x2C: STRIDE_DIM2 0:28",
      "34 DMA_RD_STRIDE_DIM2_FIRST 0x30 0x30: STRIDE_DIM2_FIRST 0:28",
      "35 DMA_RD_ROW_INCR 0x34 0x34: ROW_INCR 0:21",
      "36 DMA_RD_DIM0_BLK_SIZE 0x38 0x38: DIM0_LAST_BLK_SIZE 16:16, DIM0_BLK_SIZE_DWORD 0:16",
      "37 DMA_RD_DIM0_INCR 0x3C 0x3C: DIM0_INCR 0:21",
      "38 DMA_RD_DIM0_NUM_BLK 0x40 0x40: DIM0_NUM_BLKS 0:14",
      "39 DMA_RD_DIM1_BLK_SIZE 0x44 0x44: DIM1_LAST_BLK_SIZE 16:10, DIM1_BLK_SIZE 0:10",
      "40 DMA_RD_DIM1_STRIPE_SIZE 0x48 0x48: DIM1_NUM_BLKS 0:14",
      "41 DMA_RD_DIM2_BLK_SIZE 0x4C 0x4C: DIM2_LAST_BLK_SIZE 16:10, DIM2_BLK_SIZE 0:10",
      "42 DMA_RD_DIM2_STRIPE_SIZE 0x50 0x50: DIM2_NUM_BLKS 0:14",
      "43 DMA_RD_DIM0_PAD_L 0x54 0x58: LEFT_PAD_IDX_3 28:4, LEFT_PAD_IDX_2 24:4, LEFT_PAD_IDX_1 20:4, LEFT_PAD_IDX_0 16:4, LEFT_PAD_PATTERN 8:2, PAD_LEFT 0:4",
      "44 DMA_RD_DIM0_PAD_R 0x58 0x5C: RIGHT_PAD_IDX_3 28:4, RIGHT_PAD_IDX_2 24:4, RIGHT_PAD_IDX_1 20:4, RIGHT_PAD_IDX_0 16:4, RIGHT_PAD_PATTERN 8:2, PAD_RIGHT 0:4",
      "45 DMA_RD_PAD_TB 0x5C 0x60: DIM2_TOP_PATTERN 24:2, PAD_DIM2_TOP 20:4, DIM2_BOTTOM_PATTERN 16:2, PAD_DIM2_BOTTOM 12:4, PAD_DIM1_TOP 6:4, PAD_DIM1_BOTTOM 0:4",
      "46 DMA_RD_DIM0_CROP 0x60 0x64: CROP_FIRST_PIXEL 0:5 (1.1: 0:4), CROP_LAST_PIXEL 8:5 (1.1: 8:4)",
      "47 DMA_RD_CLIENT_ADDR_CFG 0x64 0x68: CLT_ID 28:3, CLT_START_ADDR 0:21",
      "48 DMA_RD_CLIENT_BUFF_CFG 0x68 0x6C: CLT_BUF_SIZE 16:14, CLT_NUM_BUF 0:4 (1.1: 0:2)",
      "49 DMA_RD_PAD_VALUE 0x70 0x74: PAD_VALUE 0:16",
      "50 DMA_RD_P_STRIDE 0x74 0x78: P_STRIDE 0:28",
      "51 DMA_RD_P_STRIDE_FIRST 0x78 0x7C: P_STRIDE_FIRST 0:28",
      "52 DMA_RD_C_DIM0_SIZE 0x7C 0x80: C_DIM0_SIZE_LAST 16:16, C_DIM0_SIZE_DWORD 0:16",
      "53 DMA_RD_C_PAD_TOP 0x80 0x84: C_PAD_TOP_LAST 16:16, C_PAD_TOP 0:16",
      "54 DMA_RD_C_PAD_BOTTOM 0x84 0x88: C_PAD_BOTTOM_LAST 16:16, C_PAD_BOTTOM 0:16",
      "55 DMA_RD_KWYF_CFG - 0x8C: KWYF_EN 0:1, FORCE_PCM_EN 1:1, SUBTILE_BPASS_EN 2:1",
      "56 DMA_RD_META_START_ADDR - 0x90: META_START_ADDR 0:32",
      "57 DMA_RD_META_END_ADDR - 0x94: META_END_ADDR 0:32",
  };
  // Has to hold before the loop, which runs to the register count and would otherwise read past
  // the end of a shorter table.
  ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), size_t{NPU_DMA_REGISTER_COUNT});
  for (uint32_t id = 0; id < NPU_DMA_REGISTER_COUNT; ++id) {
    EXPECT_EQ(describe(id), expected[id]);
  }
}

TEST(NpuDmaRegisterMapTest, MapsHoldEveryFieldOfTheListingAndNothingElse) {
  // A field of a register row is either printed or deliberately left out;
  // every default word is 0.
  for (uint32_t version : {1u, 2u}) {
    const npu_dma_register_map& map = npu_dma_register_map::for_version(version);
    // Hardware 1.1 stops before the three DMA_RD_KWYF_CFG and META registers at 55 to 57, which
    // gives 55 rows against 58.
    EXPECT_EQ(map.count(), version == 1 ? 55u : 58u);
    for (uint32_t id = 0; id < map.count(); ++id) {
      SCOPED_TRACE(std::to_string(version) + "/" + std::to_string(id));
      const npu_dma_register reg = static_cast<npu_dma_register>(id);
      // Rows are looked up by register number, so a row inserted or dropped in the middle would
      // make the stored number differ from its position.
      EXPECT_EQ(map.row(reg)->reg, reg);
      EXPECT_EQ(map.row(reg)->default_value, 0u);
      EXPECT_EQ(map.text_row(reg)->reg, id);
      // Checks the slots behind the listed fields. Leftover numbers there would go unnoticed by
      // code that stops at count.
      for (uint32_t i = map.text_row(reg)->count; i < NPU_DMA_MAX_FIELDS; ++i) {
        EXPECT_EQ(map.text_row(reg)->fields[i], 0u);
      }
      // Strictly ascending field numbers also rule out duplicates. Counting starts at 1 so that i
      // - 1 cannot wrap, and rows with no field or a single one pass without a comparison.
      for (uint32_t i = 1; i < map.row(reg)->field_count; ++i) {
        EXPECT_LT(map.row(reg)->fields[i - 1].field, map.row(reg)->fields[i].field);
      }
    }
    // One past the last row gives null and not a neighbouring row. For 1.1 this is number 55,
    // which is a real register on 2.0, so a caller has to check the result.
    EXPECT_EQ(map.row(static_cast<npu_dma_register>(map.count())), nullptr);
    EXPECT_EQ(map.text_row(static_cast<npu_dma_register>(map.count())), nullptr);
  }
  EXPECT_EQ(reg_fields_20[DMA_RD_CFG].field_count, 20u);
  EXPECT_EQ(dma_register_fields_20[DMA_RD_CFG].count, 20u);
  // Two fewer than on 2.0, because RE_CONCATE_EN and MACRO_TILE_EN do not exist on 1.1.
  EXPECT_EQ(reg_fields_11[DMA_RD_CFG].field_count, 18u);
  // The register keeps its offset on 1.1 although its row has no fields there, so an empty row
  // must not be taken for a missing register.
  EXPECT_EQ(reg_fields_11[DMA_WR_KWYF_CFG].offset, 0x50u);
  EXPECT_EQ(reg_fields_11[DMA_WR_KWYF_CFG].field_count, 0u);
}

// The 1.1 listing order where it is not the 2.0 order.
TEST(NpuDmaRegisterMapTest, HardwareOneOneTextOrder) {
  struct order_case {
    npu_dma_register reg;
    std::vector<uint32_t> fields;
  };
  // Three kinds of row are spelled out. DMA_WR_CFG and DMA_RD_CFG lack the fields that exist on
  // 2.0 alone, while DMA_WR_KWYF_CFG and DMA_WR_KWYF_THRESHOLD print their fields in reverse. The
  // remaining rows equal their 2.0 counterparts. The KWYF rows list fields even though the 1.1
  // register rows hold none, so text rows and register rows cannot be derived from each other on
  // 1.1.
  const order_case cases[] = {
      {DMA_WR_CFG, {XFR_SLIDE_DIR0_FIRST, STRIPE_NUM_BLKS, PIXEL_SIZE, BURST_LEN, SLIDE_DIR_0, SLIDE_DIR_1,
                    DMA_DIMENSION, INPLACE_EN, CLT_ADDR_LIMIT_EN, MAL_EN}},
      {DMA_WR_CLIENT_BUFF_CFG, {CLT_NUM_BUF}},
      {DMA_WR_KWYF_CFG, {SUBTILE_BPASS_EN, FORCE_PCM_EN, CACHE_BPASS_EN, COALESCE_BPASS_EN, KWYF_EN}},
      {DMA_WR_META_START_ADDR, {META_START_ADDR}},
      {DMA_WR_KWYF_THRESHOLD, {TH_CNT_MAX_BLK_VAL, TH_SPAT_PRED_SCALE, TH_MINMAX_PRED_SCALE, TH_MIN_VAL_SHIFT}},
      {DMA_RD_CFG, {XFR_SLIDE_DIR0_FIRST, STRIPE_NUM_BLKS, CONCATE_EN, EXTEND16_EN, SIGN_EXT_EN, PIXEL_SIZE,
                    BURST_LEN, SLIDE_DIR_0, SLIDE_DIR_1, DMA_DIMENSION, CLT_FIXBUF_EN, ZERO_PAD_EN, MULTI_BUFF_EN,
                    INPLACE_EN, CLT_ADDR_LIMIT_EN, CROP_R_EN, CROP_L_EN, MAL_EN}},
      {DMA_RD_DIM0_CROP, {CROP_FIRST_PIXEL, CROP_LAST_PIXEL}},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(npu_dma_register_map::register_name(c.reg));
    const npu_dma_register_text_row& row = dma_register_fields_11[c.reg];
    // Copying the used part into a vector compares length and order together and leaves the unused
    // slots out.
    EXPECT_EQ(std::vector<uint32_t>(row.fields, row.fields + row.count), c.fields);
  }
  // Everywhere else 1.1 prints what 2.0 prints.
  for (uint32_t id = 0; id < NPU_DMA_REGISTER_COUNT_11; ++id) {
    // Skips numbers 0, 19, 21 and 22, the rows known to differ. DMA_WR_META_START_ADDR lies
    // between two of them but prints the same on both versions, so it is taken out of the range
    // and compared.
    if (id == DMA_WR_CFG || (id >= DMA_WR_KWYF_CFG && id <= DMA_WR_KWYF_THRESHOLD && id != DMA_WR_META_START_ADDR) ||
        id == DMA_RD_CFG) {
      continue;
    }
    SCOPED_TRACE(id);
    const npu_dma_register_text_row& a = dma_register_fields_11[id];
    const npu_dma_register_text_row& b = dma_register_fields_20[id];
    EXPECT_EQ(std::vector<uint32_t>(a.fields, a.fields + a.count), std::vector<uint32_t>(b.fields, b.fields + b.count));
  }
}

// Spot checks at both ends and, for the fields, in the middle: an entry added or lost before one
// of these positions shifts the names behind it.
TEST(NpuDmaRegisterMapTest, NameTables) {
  EXPECT_STREQ(dma_register_id_names[0].name, "DMA_WR_CFG");
  EXPECT_STREQ(dma_register_id_names[57].name, "DMA_RD_META_END_ADDR");
  EXPECT_STREQ(dma_field_names[0].name, "MAL_EN");
  EXPECT_STREQ(dma_field_names[64].name, "PAD_VALUE");
  EXPECT_STREQ(dma_field_names[88].name, "TH_MIN_VAL_SHIFT");
  // Numbers 58 and 89 are the first ones past the two tables. The lookups answer null there, which
  // must not be passed on as text.
  EXPECT_EQ(npu_dma_register_map::register_name(static_cast<npu_dma_register>(58)), nullptr);
  EXPECT_EQ(npu_dma_register_map::field_name(static_cast<npu_dma_register_field>(89)), nullptr);
}

}  // namespace
