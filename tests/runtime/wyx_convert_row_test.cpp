#include "runtime/wyx_convert_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct code_case {
  wyx_convert_code code;
  uint32_t src_size;
  uint32_t dst_size;
  uint32_t in_mask;
  uint32_t out_mask;
};

const code_case kCodes[] = {
    {WYX_CONV_TF8_TO_FLOAT, 1, 4, 0, 0},       {WYX_CONV_STF8_TO_FLOAT, 1, 4, 0x80, 0},
    {WYX_CONV_TF16_TO_FLOAT, 2, 4, 0, 0},      {WYX_CONV_STF16_TO_FLOAT, 2, 4, 0x8000, 0},
    {WYX_CONV_FLOAT_TO_TF8, 4, 1, 0, 0},       {WYX_CONV_FLOAT_TO_STF8, 4, 1, 0, 0x80},
    {WYX_CONV_FLOAT_TO_TF16, 4, 2, 0, 0},      {WYX_CONV_FLOAT_TO_STF16, 4, 2, 0, 0x8000},
    {WYX_CONV_TF8_TO_TF8, 1, 1, 0, 0},         {WYX_CONV_TF8_TO_STF8, 1, 1, 0x80, 0x80},
    {WYX_CONV_TF16_TO_TF16, 2, 2, 0x8000, 0},  {WYX_CONV_TF16_TO_STF16, 2, 2, 0, 0x8000},
    {WYX_CONV_COPY8, 1, 1, 0, 0x80},           {WYX_CONV_COPY16, 2, 2, 0x8000, 0},
};

struct range_case {
  float min, max;
};

// Ranges whose scale is exact, inexact, tiny and wide; offsets on both sides.
const range_case kRanges[] = {{-1.0f, 1.0f}, {0.0f, 6.0f}, {-3.7f, 12.9f}, {-0.001f, 0.002f}, {-1000.0f, 50000.0f}};

wyx_convert_row_args args_for(const code_case& c, const range_case& in, const range_case& out) {
  const bool wide_in = c.src_size == 2;
  const bool wide_out = c.dst_size == 2;
  wyx_convert_row_args a;
  const double in_scale = (static_cast<double>(in.max) - in.min) / (wide_in ? 65535.0 : 255.0);
  const double out_scale = (static_cast<double>(out.max) - out.min) / (wide_out ? 65535.0 : 255.0);
  a.in_scale = static_cast<float>(in_scale);
  a.in_offset = static_cast<float>(std::round(in.min / in_scale));
  a.out_scale = static_cast<float>(out_scale);
  a.out_offset = static_cast<float>(std::round(out.min / out_scale));
  a.out_min = out.min;
  a.out_max = out.max;
  a.in_mask = c.in_mask;
  a.out_mask = c.out_mask;
  return a;
}

// Sources: every code value, or floats spread over and beyond the range,
// with the halves between codes, their neighbours and the special values.
std::vector<uint8_t> source(const code_case& c, const wyx_convert_row_args& a, uint32_t n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * c.src_size);
  std::mt19937 rng(1234);
  if (c.src_size != 4) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = c.src_size == 1 ? i % 256 : (i * 37u + rng()) % 65536;
      std::memcpy(&bytes[static_cast<size_t>(i) * c.src_size], &v, c.src_size);
    }
    return bytes;
  }
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, a.out_min, a.out_max};
  std::uniform_real_distribution<float> spread(a.out_min - (a.out_max - a.out_min) * 0.1f,
                                               a.out_max + (a.out_max - a.out_min) * 0.1f);
  for (uint32_t i = 0; i < n; ++i) {
    float v;
    if (i < sizeof specials / sizeof specials[0]) {
      v = specials[i];
    } else if (i % 3 == 0) {
      // A rounding boundary: (k + 0.5 + offset) x scale, and its neighbours.
      const float k = static_cast<float>(rng() % 300);
      v = (k + 0.5f + a.out_offset) * a.out_scale;
      if (i % 2 == 0) v = std::nextafter(v, (i % 4 == 0) ? 1e30f : -1e30f);
    } else {
      v = spread(rng);
    }
    std::memcpy(&bytes[static_cast<size_t>(i) * 4], &v, 4);
  }
  return bytes;
}

TEST(ConvertRow, WideAndBaselineRowsWriteTheSameBits) {
  // Long packed rows use the vector blocks, the tail and a strided pass
  // use the element form; every variant must agree with the baseline.
  const uint32_t n = 4099;
  for (const code_case& c : kCodes) {
    for (const range_case& in : kRanges) {
      for (const range_case& out : kRanges) {
        const wyx_convert_row_args a = args_for(c, in, out);
        SCOPED_TRACE("code " + std::to_string(c.code) + " in " + std::to_string(in.min) + ".." +
                     std::to_string(in.max) + " out " + std::to_string(out.min) + ".." + std::to_string(out.max));
        const std::vector<uint8_t> src = source(c, a, n);
        std::vector<uint8_t> wide(static_cast<size_t>(n) * c.dst_size, 0xEE);
        std::vector<uint8_t> base(wide.size(), 0xEE);
        std::vector<uint8_t> strided(wide.size() * 2, 0xEE);
        wyx_convert_rows rows{src.data(), static_cast<ptrdiff_t>(c.src_size), 0, wide.data(),
                              static_cast<ptrdiff_t>(c.dst_size), 0, n, 1};
        wyx_convert_row_select(c.code)(rows, a);
        rows.dst = base.data();
        wyx_convert_row_select_baseline(c.code)(rows, a);
        ASSERT_EQ(wide, base);
        rows.dst = strided.data();
        rows.dst_step = 2 * c.dst_size;
        wyx_convert_row_select(c.code)(rows, a);
        for (uint32_t i = 0; i < n; ++i)
          ASSERT_EQ(std::memcmp(&strided[static_cast<size_t>(i) * 2 * c.dst_size], &base[static_cast<size_t>(i) * c.dst_size],
                                c.dst_size),
                    0)
              << "element " << i;
      }
    }
  }
}

TEST(ConvertRow, SettledArgumentsWriteTheBitsEachCallWouldChoose) {
  const uint32_t n = 1000;
  // Besides the ranges above: a zero range, a reversed one, and an offset
  // that is not a whole code, which leave only the element formula.
  std::vector<range_case> ranges(std::begin(kRanges), std::end(kRanges));
  ranges.push_back({5.0f, 5.0f});
  ranges.push_back({2.0f, -3.0f});
  for (const code_case& c : kCodes) {
    for (size_t r = 0; r <= ranges.size(); ++r) {
      const range_case& out = ranges[std::min(r, ranges.size() - 1)];
      wyx_convert_row_args a = args_for(c, kRanges[0], out);
      if (r == ranges.size()) a.out_offset += 0.5f;
      SCOPED_TRACE("code " + std::to_string(c.code) + " range " + std::to_string(r));
      const std::vector<uint8_t> src = source(c, a, n);
      std::vector<uint8_t> each(static_cast<size_t>(n) * c.dst_size, 0xEE), settled(each.size(), 0xEE);
      wyx_convert_rows rows{src.data(), static_cast<ptrdiff_t>(c.src_size), 0, each.data(),
                            static_cast<ptrdiff_t>(c.dst_size), 0, n, 1};
      for (const auto select : {wyx_convert_row_select, wyx_convert_row_select_baseline}) {
        rows.dst = each.data();
        select(c.code)(rows, a);
        wyx_convert_row_args fixed = a;
        wyx_convert_row_settle(c.code, fixed);
        rows.dst = settled.data();
        select(c.code)(rows, fixed);
        ASSERT_EQ(each, settled);
      }
    }
  }
}

// The requantising element formula as the conversion defines it: the
// source code's real value, clamped to the destination's range, rounded
// half away from zero and saturated into the destination's codes.
uint32_t requantised(const wyx_convert_row_args& a, uint32_t stored, uint32_t qmax) {
  float real = a.in_scale * (a.in_offset + static_cast<float>(stored ^ a.in_mask));
  real = real < a.out_min ? a.out_min : real;
  real = real > a.out_max ? a.out_max : real;
  return wyx_round_saturate(real / a.out_scale - a.out_offset, qmax) ^ a.out_mask;
}

struct requant_pair {
  const char* name;
  range_case in, out;
};

// Pairs of source and destination ranges, each reaching a different way of
// writing the codes: lines of every steepness, codes clamped at one or both
// ends, ties between codes that the rounding settles unevenly, steep
// rescalings that clamp nearly everything, a constant, and arguments the
// vector rows cannot simplify.
const requant_pair kRequantPairs[] = {
    {"identical", {-1.0f, 1.0f}, {-1.0f, 1.0f}},
    {"identical_wide_offset", {-1000.0f, 50000.0f}, {-1000.0f, 50000.0f}},
    {"narrower_clamps_both_ends", {-1.0f, 1.0f}, {-0.5f, 0.5f}},
    {"narrower_clamps_below", {-1.0f, 1.0f}, {-0.5f, 1.0f}},
    {"wider", {-0.5f, 1.0f}, {-1.0f, 1.0f}},
    {"camera_to_symmetric", {0.0f, 255.0f}, {-1.0f, 1.0f}},
    {"camera_to_unit", {0.0f, 255.0f}, {0.0f, 1.0f}},
    {"steeper_than_the_codes", {-8.0f, 8.0f}, {-1.0f, 1.0f}},
    {"ties_between_codes", {-0.5f, 1.0f}, {0.0f, 1.0f}},
    {"ties_half_slope", {5.0f, 8.0f}, {0.0f, 6.0f}},
    {"inexact_scales", {-3.7f, 12.9f}, {-1.0f, 1.0f}},
    {"disjoint_above", {-1.0f, 1.0f}, {2.0f, 3.0f}},
    {"zero_width_destination", {-1.0f, 1.0f}, {5.0f, 5.0f}},
    {"zero_width_source", {0.25f, 0.25f}, {-1.0f, 1.0f}},
    {"reversed_destination", {-1.0f, 1.0f}, {2.0f, -3.0f}},
    {"tiny_destination", {0.0f, 1.0f}, {-0.001f, 0.002f}},
    // Quotients of the end codes beyond +-2^31, where a truncation to 32 bits
    // no longer saturates: the codes are bounded before the pack.
    {"quotients_past_the_integer_range", {-1.0f, 1.0f}, {0.0f, 0.00003f}},
};

TEST(ConvertRow, RequantisingRowsOfBothFormsWriteTheElementFormulaForEveryCode) {
  const code_case cases[] = {
      {WYX_CONV_TF8_TO_TF8, 1, 1, 0, 0},         {WYX_CONV_TF8_TO_TF8, 1, 1, 0x80, 0},
      {WYX_CONV_TF8_TO_STF8, 1, 1, 0, 0x80},     {WYX_CONV_TF8_TO_STF8, 1, 1, 0x80, 0x80},
      {WYX_CONV_TF16_TO_TF16, 2, 2, 0, 0},       {WYX_CONV_TF16_TO_TF16, 2, 2, 0x8000, 0},
      {WYX_CONV_TF16_TO_STF16, 2, 2, 0, 0x8000}, {WYX_CONV_TF16_TO_STF16, 2, 2, 0x8000, 0x8000},
  };
  std::set<int> forms8, forms16;
  for (const code_case& c : cases) {
    const uint32_t codes = c.src_size == 1 ? 256 : 65536, qmax = codes - 1;
    // Every code once from the second element on, so that the vectors start
    // off their alignment, and a few more for the tail.
    const uint32_t n = codes + 1 + 21;
    std::vector<uint8_t> src(static_cast<size_t>(n) * c.src_size);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t code = (i + codes - 1) % codes;
      std::memcpy(&src[static_cast<size_t>(i) * c.src_size], &code, c.src_size);
    }
    for (const requant_pair& p : kRequantPairs) {
      SCOPED_TRACE(std::string(p.name) + " code " + std::to_string(c.code) + " masks " + std::to_string(c.in_mask) +
                   "/" + std::to_string(c.out_mask));
      const wyx_convert_row_args a = args_for(c, p.in, p.out);
      std::vector<uint8_t> expected(static_cast<size_t>(n) * c.dst_size);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t code = 0;
        std::memcpy(&code, &src[static_cast<size_t>(i) * c.src_size], c.src_size);
        const uint32_t q = requantised(a, code, qmax);
        std::memcpy(&expected[static_cast<size_t>(i) * c.dst_size], &q, c.dst_size);
      }
      wyx_convert_row_args settled = a;
      wyx_convert_row_settle(c.code, settled);
      (c.src_size == 1 ? forms8 : forms16)
          .insert(c.src_size == 1 ? settled.requant8.form : settled.quantise_form);
      for (const auto select : {wyx_convert_row_select, wyx_convert_row_select_baseline}) {
        for (const wyx_convert_row_args* args : {&a, static_cast<const wyx_convert_row_args*>(&settled)}) {
          std::vector<uint8_t> out(expected.size(), 0xEE);
          wyx_convert_rows rows{src.data(), static_cast<ptrdiff_t>(c.src_size), 0, out.data(),
                                static_cast<ptrdiff_t>(c.dst_size), 0, n, 1};
          select(c.code)(rows, *args);
          ASSERT_EQ(out, expected) << (select == wyx_convert_row_select ? "selected" : "baseline")
                                   << (args == &a ? "" : ", settled");
        }
        // Rows of 32 elements, the pixels of a depth-32 buffer of whole
        // groups: following each other on both sides, and with a gap after
        // each destination row.
        for (const uint32_t gap : {0u, 3u}) {
          const uint32_t rows_n = n / 32, row = 32;
          std::vector<uint8_t> out(static_cast<size_t>(rows_n) * (row + gap) * c.dst_size, 0xEE);
          wyx_convert_rows rows{src.data(), static_cast<ptrdiff_t>(c.src_size), static_cast<ptrdiff_t>(row * c.src_size),
                                out.data(), static_cast<ptrdiff_t>(c.dst_size), static_cast<ptrdiff_t>((row + gap) * c.dst_size),
                                row, rows_n};
          select(c.code)(rows, settled);
          for (uint32_t r = 0; r < rows_n; ++r)
            ASSERT_EQ(std::memcmp(&out[static_cast<size_t>(r) * (row + gap) * c.dst_size],
                                  &expected[static_cast<size_t>(r) * row * c.dst_size], row * c.dst_size),
                      0)
                << "row " << r << " gap " << gap;
        }
        // Every other element of both sides, as a row of a depth-32 or
        // padded buffer is walked.
        std::vector<uint8_t> out(expected.size(), 0xEE);
        wyx_convert_rows rows{src.data(), static_cast<ptrdiff_t>(2 * c.src_size), 0, out.data(),
                              static_cast<ptrdiff_t>(2 * c.dst_size), 0, n / 2, 1};
        select(c.code)(rows, settled);
        for (uint32_t i = 0; i < n / 2; ++i)
          ASSERT_EQ(std::memcmp(&out[2 * i * c.dst_size], &expected[2 * i * c.dst_size], c.dst_size), 0)
              << "strided element " << 2 * i;
      }
    }
  }
  // Each way of writing the codes has been reached.
  EXPECT_EQ(forms8, (std::set<int>{WYX_REQUANT8_TABLE, WYX_REQUANT8_LINE, WYX_REQUANT8_STEPS}));
  EXPECT_EQ(forms16.size(), 4u);
}

// Source offsets that whole ranges never give: a fraction, and whole offsets
// on both sides of the farthest below 2^23 whose distance from it a float
// holds exactly (-2^23, 2^24 below it; -2^23 - 1, one more), each with
// destination ranges that need no clamp, so that the rows take their
// fastest form. They write the element formula's codes for every code and
// every sign.
TEST(ConvertRow, SixteenBitRequantisingRowsTakeAnySourceOffset) {
  struct offset_case {
    const char* name;
    float in_scale, in_offset, out_min, out_max;
  };
  const offset_case cases[] = {
      {"half", 2.0f / 65535.0f, -32767.5f, -1.5f, 2.0f},
      {"whole_at_the_exact_limit", 1e-6f, -8388608.0f, -8.5f, -8.2f},
      {"whole_one_past_it", 1e-6f, -8388609.0f, -8.5f, -8.2f},
      {"whole_above", 1e-6f, 40000.0f, 0.0f, 0.2f},
  };
  const uint32_t n = 65536 + 7;
  std::vector<uint8_t> src(static_cast<size_t>(n) * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t code = static_cast<uint16_t>(i + 65535);
    std::memcpy(&src[static_cast<size_t>(i) * 2], &code, 2);
  }
  for (const offset_case& c : cases) {
    for (const uint32_t in_mask : {0u, 0x8000u}) {
      for (const uint32_t out_mask : {0u, 0x8000u}) {
        SCOPED_TRACE(std::string(c.name) + " masks " + std::to_string(in_mask) + "/" + std::to_string(out_mask));
        wyx_convert_row_args a;
        a.in_scale = c.in_scale;
        a.in_offset = c.in_offset;
        a.out_scale = static_cast<float>((static_cast<double>(c.out_max) - c.out_min) / 65535.0);
        a.out_offset = std::round(c.out_min / a.out_scale);
        a.out_min = c.out_min;
        a.out_max = c.out_max;
        a.in_mask = in_mask;
        a.out_mask = out_mask;
        std::vector<uint8_t> expected(src.size());
        for (uint32_t i = 0; i < n; ++i) {
          uint16_t code = 0;
          std::memcpy(&code, &src[static_cast<size_t>(i) * 2], 2);
          const uint16_t q = static_cast<uint16_t>(requantised(a, code, 0xFFFF));
          std::memcpy(&expected[static_cast<size_t>(i) * 2], &q, 2);
        }
        const wyx_convert_code code = out_mask != 0 ? WYX_CONV_TF16_TO_STF16 : WYX_CONV_TF16_TO_TF16;
        wyx_convert_row_args settled = a;
        wyx_convert_row_settle(code, settled);
        for (const auto select : {wyx_convert_row_select, wyx_convert_row_select_baseline}) {
          std::vector<uint8_t> out(expected.size(), 0xEE);
          select(code)({src.data(), 2, 0, out.data(), 2, 0, n, 1}, settled);
          ASSERT_EQ(out, expected) << (select == wyx_convert_row_select ? "selected" : "baseline");
        }
      }
    }
  }
}

// Both forms of the group writer: each pixel's group gets the row's bytes at
// its lanes and the fill, or what it held, everywhere else.
TEST(ConvertRow, GroupWritersOfBothFormsWriteEachPixelsLanesAndKeepOrFillTheRest) {
  struct group_case {
    uint32_t elem, start, depth;
    bool fill;
  };
  const group_case cases[] = {
      {1, 0, 3, true},  {1, 0, 3, false}, {1, 16, 15, false}, {1, 29, 3, true},  // last lane of the group
      {1, 0, 32, true}, {2, 0, 3, true},  {2, 17, 5, false},  {2, 30, 2, true},
  };
  const uint32_t pixels = 37;
  for (const group_case& c : cases) {
    SCOPED_TRACE("elem " + std::to_string(c.elem) + " start " + std::to_string(c.start) + " depth " +
                 std::to_string(c.depth) + (c.fill ? " fill" : " keep"));
    const uint32_t group_bytes = 32 * c.elem, pixel_bytes = c.depth * c.elem, start_bytes = c.start * c.elem;
    // The row with a group's room before and after it.
    std::vector<uint8_t> row(group_bytes + pixels * pixel_bytes + group_bytes);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> expected(static_cast<size_t>(pixels) * group_bytes);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::vector<uint8_t> before = expected;
    const uint32_t fill_code = 0xA1B2;
    for (uint32_t p = 0; p < pixels; ++p)
      for (uint32_t b = 0; b < group_bytes; ++b) {
        uint8_t& out = expected[static_cast<size_t>(p) * group_bytes + b];
        if (b >= start_bytes && b < start_bytes + pixel_bytes)
          out = row[group_bytes + p * pixel_bytes + (b - start_bytes)];
        else if (c.fill)
          out = static_cast<uint8_t>(fill_code >> (8 * (b % c.elem)));
      }
    for (const auto select : {wyx_convert_groups_select, wyx_convert_groups_select_baseline}) {
      std::vector<uint8_t> lanes = before;
      const wyx_convert_groups g{lanes.data() + start_bytes, group_bytes, row.data() + group_bytes, pixel_bytes,
                                 pixels,                     start_bytes, c.fill,                  fill_code};
      select(c.elem)(g);
      ASSERT_EQ(lanes, expected);
    }
  }
  EXPECT_EQ(wyx_convert_groups_select(4), nullptr);
  EXPECT_EQ(wyx_convert_groups_select_baseline(4), nullptr);
}

TEST(ConvertRow, RoundSaturateMatchesRoundfOnEveryKindOfValue) {
  const float values[] = {-2.5f, -1.0f, -0.5f, -0.49999997f, -0.0f, 0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f,
                          254.49998f, 254.5f, 255.0f, 255.5f, 256.0f, 65534.5f, 65535.5f, 1e10f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (uint32_t qmax : {255u, 65535u}) {
    for (float v : values) {
      const float r = std::roundf(v);
      const uint32_t expected = r < 0.0f ? 0u : (r > static_cast<float>(qmax) ? qmax : static_cast<uint32_t>(r));
      EXPECT_EQ(wyx_round_saturate(v, qmax), expected) << v << " / " << qmax;
    }
    EXPECT_EQ(wyx_round_saturate(std::numeric_limits<float>::quiet_NaN(), qmax), 0u);
  }
}

}  // namespace
