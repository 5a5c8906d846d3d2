#include "runtime/wyx_convert_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct tile_case {
  uint32_t rows, cols;
  uint32_t row_pad;  // elements between the end of a row and the next row, on both sides
};

// Few rows (the channels of a width-major picture), few packed columns (its
// pixels), both with padding between rows, blocks whole and cut at either
// edge, tiles narrower than a vector and single rows and columns.
const tile_case kTiles[] = {
    {3, 224, 0},  {3, 224, 5},  {224, 3, 0},  {224, 3, 1}, {4, 37, 0},  {37, 4, 0},   {8, 100, 0},  {100, 8, 0},
    {2, 33, 0},   {33, 2, 0},   {32, 112, 0}, {112, 32, 0}, {16, 16, 0}, {17, 33, 3}, {5, 40, 0},  {40, 5, 2},
    {9, 15, 0},   {15, 9, 0},   {3, 7, 0},    {7, 3, 0},   {1, 50, 0},  {50, 1, 4},   {2, 2, 0},    {61, 61, 1},
};

// Both forms turn the tile of case c with e-byte elements (through the
// codes when given) into packed rows and into rows with a gap after each.
// Each buffer ends at its last element, so that a read or write beyond the
// tile leaves it (which the address sanitizer reports); the gaps keep
// their bytes.
void check_tile(uint32_t e, const tile_case& c, const wyx_requant8* codes) {
  const size_t src_row = static_cast<size_t>(c.cols + c.row_pad) * e;
  std::vector<uint8_t> src((c.rows - 1) * src_row + static_cast<size_t>(c.cols) * e);
  for (size_t b = 0; b < src.size(); ++b) src[b] = static_cast<uint8_t>(b * 131 + (b >> 8) * 7 + 1);
  for (const uint32_t gap : {0u, c.row_pad}) {
    const size_t dst_row = static_cast<size_t>(c.rows + gap) * e;
    std::vector<uint8_t> expected((c.cols - 1) * dst_row + static_cast<size_t>(c.rows) * e, 0xEE);
    for (uint32_t i = 0; i < c.rows; ++i)
      for (uint32_t j = 0; j < c.cols; ++j) {
        uint8_t* out = &expected[j * dst_row + static_cast<size_t>(i) * e];
        std::memcpy(out, &src[i * src_row + static_cast<size_t>(j) * e], e);
        if (codes != nullptr) *out = codes->codes[*out];
      }
    for (const auto select : {wyx_convert_tile_select, wyx_convert_tile_select_baseline}) {
      std::vector<uint8_t> dst(expected.size(), 0xEE);
      select(e)({src.data(), static_cast<ptrdiff_t>(src_row), dst.data(), static_cast<ptrdiff_t>(dst_row), c.rows, c.cols,
                 codes});
      ASSERT_EQ(dst, expected) << (select == wyx_convert_tile_select ? "selected" : "baseline") << ", gap " << gap;
    }
  }
}

std::string name_of(const tile_case& c) {
  return std::to_string(c.rows) + "x" + std::to_string(c.cols) + " pad " + std::to_string(c.row_pad);
}

TEST(ConvertTile, BothFormsTurnEveryShapeAndElementSizeWithinTheTile) {
  for (uint32_t e : {1u, 2u, 4u}) {
    for (const tile_case& c : kTiles) {
      SCOPED_TRACE(name_of(c) + " of " + std::to_string(e) + "-byte elements");
      check_tile(e, c, nullptr);
    }
  }
  EXPECT_EQ(wyx_convert_tile_select(3), nullptr);
  EXPECT_EQ(wyx_convert_tile_select_baseline(8), nullptr);
}

// Settled 8-bit requantising codes of each form the rows have.
wyx_requant8 settled_codes(float in_min, float in_max, float out_min, float out_max, uint32_t in_mask, uint32_t out_mask) {
  wyx_convert_row_args a;
  const double in_scale = (static_cast<double>(in_max) - in_min) / 255.0;
  const double out_scale = (static_cast<double>(out_max) - out_min) / 255.0;
  a.in_scale = static_cast<float>(in_scale);
  a.in_offset = static_cast<float>(std::round(in_min / in_scale));
  a.out_scale = static_cast<float>(out_scale);
  a.out_offset = static_cast<float>(std::round(out_min / out_scale));
  a.out_min = out_min;
  a.out_max = out_max;
  a.in_mask = in_mask;
  a.out_mask = out_mask;
  wyx_convert_row_settle(WYX_CONV_TF8_TO_STF8, a);
  return a.requant8;
}

TEST(ConvertTile, BothFormsWriteEachElementsCodeWhenGivenCodes) {
  const wyx_requant8 codes[] = {
      settled_codes(-1, 1, -0.5f, 1, 0, 0x80),     // a line
      settled_codes(0, 255, 0, 1, 0x80, 0x80),     // steps
      settled_codes(-0.5f, 1, 0, 1, 0, 0),         // ties: the table
  };
  ASSERT_EQ(codes[0].form, WYX_REQUANT8_LINE);
  ASSERT_EQ(codes[1].form, WYX_REQUANT8_STEPS);
  ASSERT_EQ(codes[2].form, WYX_REQUANT8_TABLE);
  for (const wyx_requant8& r : codes) {
    for (const tile_case& c : kTiles) {
      SCOPED_TRACE(name_of(c) + " form " + std::to_string(r.form));
      check_tile(1, c, &r);
    }
  }
}

}  // namespace
