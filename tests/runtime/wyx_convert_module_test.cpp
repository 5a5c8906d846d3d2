#include "runtime/wyx_convert_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/android_log_capture.h"
#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_convert_job.h"
#include "runtime/wyx_convert_row.h"
#include "runtime/wyx_log.h"
#include "wyx_test_buffer.h"

namespace {

using namespace test_kinds;


class ConvertModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(wyx_controller_convert_init(), 0);
    android_log_capture::instance().clear();
    saved_level_ = logLevelWYX;
  }
  void TearDown() override {
    logLevelWYX = saved_level_;
    EXPECT_EQ(wyx_controller_convert_deinit(), 0);
  }
  static size_t count_lines(const std::string& text) {
    size_t n = 0;
    for (const auto& l : android_log_capture::instance().lines()) n += l.text.find(text) != std::string::npos;
    return n;
  }
  uint32_t saved_level_ = 0;
};

struct value_case {
  const char* name;
  uint32_t src_kind;
  float src_min, src_max;
  uint32_t dst_kind;
  float dst_min, dst_max;
  std::vector<double> in;
  std::vector<double> out;
};

// Ranges with a scale of exactly 1 (or 2) keep every expectation exact:
// real = code for the unsigned ranges 0..2^n-1 and for the signed ranges
// -2^(n-1)..2^(n-1)-1.
const value_case kValueCases[] = {
    {"tf8_to_float_scale_one", U8, 0, 255, F32, 0, 0, {0, 1, 128, 255}, {0, 1, 128, 255}},
    {"signed_tf8_to_float", S8, -128, 127, F32, 0, 0, {-128, -1, 0, 127}, {-128, -1, 0, 127}},
    {"tf16_to_float", U16, 0, 65535, F32, 0, 0, {0, 1, 40000, 65535}, {0, 1, 40000, 65535}},
    {"signed_tf16_to_float", S16, -32768, 32767, F32, 0, 0, {-32768, -1, 0, 32767}, {-32768, -1, 0, 32767}},
    {"float_to_tf8_part_example", F32, 0, 0, U8, -1, 1, {-1.5, 0.0, 1.5}, {0, 128, 255}},
    {"float_to_tf8_maximum_saturates", F32, 0, 0, U8, -1, 1, {1.0}, {255}},
    {"float_to_tf8_rounds_halves_up", F32, 0, 0, U8, 0, 255, {0.5, 1.49, 2.5, 254.5, 255, 256, -0.4, NAN},
     {1, 1, 3, 255, 255, 255, 0, 0}},
    {"float_to_signed_tf8_saturates", F32, 0, 0, S8, -128, 127, {-200, -128, 0, 5.5, 127, 200}, {-128, -128, 0, 6, 127, 127}},
    {"float_to_tf16", F32, 0, 0, U16, 0, 65535, {-1, 0, 1.5, 65534.5, 70000}, {0, 0, 2, 65535, 65535}},
    {"float_to_signed_tf16", F32, 0, 0, S16, -32768, 32767, {-40000, -32768, 0, 1.5, 32767, 40000},
     {-32768, -32768, 0, 2, 32767, 32767}},
    {"tf8_to_tf8_rescales_and_clamps", U8, 0, 255, U8, 0, 127.5, {0, 1, 100, 127, 128, 255}, {0, 2, 200, 254, 255, 255}},
    {"tf8_to_signed_tf8", U8, 0, 255, S8, -128, 127, {0, 100, 127, 128, 255}, {0, 100, 127, 127, 127}},
    {"signed_tf8_to_tf8", S8, -128, 127, U8, 0, 255, {-128, -1, 0, 5, 127}, {0, 0, 0, 5, 127}},
    {"tf16_to_tf16_rescales", U16, 0, 65535, U16, 0, 131070, {0, 3, 65535}, {0, 2, 32768}},
    {"tf16_to_signed_tf16", U16, 0, 65535, S16, -32768, 32767, {0, 1, 32767, 40000}, {0, 1, 32767, 32767}},
    {"tf8_copy_when_quantisation_matches", U8, -1, 1, U8, -1, 1.00001f, {0, 7, 200, 255}, {0, 7, 200, 255}},
    {"tf8_copy_into_signed_moves_the_code", U8, -1, 1, S8, -1, 1, {0, 128, 200, 255}, {-128, 0, 72, 127}},
    {"tf16_copy_when_blocks_match", U16, 0, 65535, U16, 0, 65535, {0, 12345, 65535}, {0, 12345, 65535}},
};

class ConvertValues : public ConvertModule, public ::testing::WithParamInterface<value_case> {};

TEST_P(ConvertValues, ConvertsEachElementInEveryInterleavedAndDepth32Pairing) {
  const value_case& c = GetParam();
  const uint32_t n = static_cast<uint32_t>(c.in.size());
  // Layout pairs every code supports: interleaved to interleaved, and both
  // directions through depth-32.
  const int pairs[][2] = {{4, 4}, {0, 0}, {4, 6}, {6, 4}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair[0]) + "->" + std::to_string(pair[1]));
    // Depth 37 runs through the sixteen-element blocks and the element
    // tail, and leaves a partial depth-32 group; the values repeat over it.
    const uint32_t depth = 37;
    test_buffer src(pair[0], c.src_kind, {2}, {1}, {depth}, c.src_min, c.src_max);
    test_buffer dst(pair[1], c.dst_kind, {2}, {1}, {depth}, c.dst_min, c.dst_max);
    for (uint32_t w = 0; w < 2; ++w)
      for (uint32_t d = 0; d < depth; ++d) src.set_value(w, 0, d, c.in[d % n]);
    ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
    for (uint32_t w = 0; w < 2; ++w)
      for (uint32_t d = 0; d < depth; ++d) EXPECT_EQ(dst.value(w, 0, d), c.out[d % n]) << "element " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ConvertValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertModule, TfEightToFloatAppliesTheDerivedScaleAndOffset) {
  // min -1, max 1: scale 2/255, offset round(-127.5) = -128.
  test_buffer src(4, U8, {1}, {1}, {3}, -1, 1);
  test_buffer dst(4, F32, {1}, {1}, {3});
  src.set<uint8_t>(0, 0, 0, 0);
  src.set<uint8_t>(0, 0, 1, 128);
  src.set<uint8_t>(0, 0, 2, 255);
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  const float scale = 2.0f / 255.0f;
  EXPECT_EQ(dst.get<float>(0, 0, 0), scale * -128.0f);
  EXPECT_EQ(dst.get<float>(0, 0, 1), 0.0f);
  EXPECT_EQ(dst.get<float>(0, 0, 2), scale * 127.0f);
}

// Every layout pair a copy or a conversion supports keeps each element at
// its coordinates, with start padding on all three dimensions.
TEST_F(ConvertModule, ReLayoutKeepsCoordinatesForEverySupportedPair) {
  struct pair_case {
    uint32_t src_kind, dst_kind;
    float dst_max;
    std::vector<int> src_layouts, dst_layouts;
  };
  const pair_case cases[] = {
      {U8, F32, 0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
      {F32, U16, 65535, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
      {U8, U8, 255, {0, 6}, {0, 6}},
      {U16, U16, 65535, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
      {S16, F32, 0, {0, 4}, {0, 4}},
  };
  for (const pair_case& c : cases) {
    for (int sl : c.src_layouts) {
      for (int dl : c.dst_layouts) {
        SCOPED_TRACE(std::to_string(sl) + "->" + std::to_string(dl) + " kinds " + std::to_string(c.src_kind) + "->" +
                     std::to_string(c.dst_kind));
        const float hi = c.src_kind == S16 ? 32767.0f : c.src_kind == U16 ? 65535.0f : 255.0f;
        const float lo = c.src_kind == S16 ? -32768.0f : 0.0f;
        test_buffer src(sl, c.src_kind, {3, 1, 5}, {4, 2, 6}, {5, 1, 7}, lo, hi);
        test_buffer dst(dl, c.dst_kind, {3, 2, 6}, {4, 0, 5}, {5, 3, 9}, 0, c.dst_max);
        for (uint32_t h = 0; h < 4; ++h)
          for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t d = 0; d < 5; ++d) src.set_value(w, h, d, (h * 3 + w) * 5 + d);
        ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
        for (uint32_t h = 0; h < 4; ++h)
          for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t d = 0; d < 5; ++d) ASSERT_EQ(dst.value(w, h, d), (h * 3 + w) * 5 + d);
      }
    }
  }
}

TEST_F(ConvertModule, FastPathToDepth32FillsTheLastGroupWithTheZeroPoint) {
  logLevelWYX = 4;
  // min -1, max 1: derived offset -128, so unused lanes hold 128.
  test_buffer src(4, U8, {2}, {2}, {40}, -1, 1);
  test_buffer dst(test_buffer::kD32, U8, {2}, {2}, {40}, -1, 1);
  for (uint32_t h = 0; h < 2; ++h)
    for (uint32_t w = 0; w < 2; ++w)
      for (uint32_t d = 0; d < 40; ++d) src.set<uint8_t>(w, h, d, static_cast<uint8_t>(d + 1));
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  EXPECT_TRUE(android_log_capture::instance().contains("Conversion: copy fastpath to D32"));
  for (uint32_t h = 0; h < 2; ++h) {
    for (uint32_t w = 0; w < 2; ++w) {
      for (uint32_t d = 0; d < 40; ++d) ASSERT_EQ(dst.get<uint8_t>(w, h, d), d + 1);
      for (uint32_t lane = 40; lane < 64; ++lane) ASSERT_EQ(dst.get<uint8_t>(w, h, lane), 128) << lane;
    }
  }
  // And back: the interleaved copy equals the original.
  test_buffer back(4, U8, {2}, {2}, {40}, -1, 1);
  ASSERT_EQ(wyx_controller_convert_buffer(&dst.rec, &back.rec), 0u);
  EXPECT_TRUE(android_log_capture::instance().contains("Conversion: copy fastpath from D32"));
  EXPECT_EQ(back.data, src.data);
}

TEST_F(ConvertModule, SixteenBitFastPathKeepsTheGroups) {
  test_buffer src(4, S16, {3}, {2}, {33}, -32768, 32767);
  test_buffer dst(test_buffer::kD32, S16, {3}, {2}, {33}, -32768, 32767);
  for (uint32_t h = 0; h < 2; ++h)
    for (uint32_t w = 0; w < 3; ++w)
      for (uint32_t d = 0; d < 33; ++d) src.set<int16_t>(w, h, d, static_cast<int16_t>(-1000 * d + w - h));
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  // Offset round(-32768) = -32768: the zero point 32768 as a signed code is 0.
  EXPECT_EQ(dst.get<int16_t>(0, 0, 40), 0);
  test_buffer back(4, S16, {3}, {2}, {33}, -32768, 32767);
  ASSERT_EQ(wyx_controller_convert_buffer(&dst.rec, &back.rec), 0u);
  EXPECT_EQ(back.data, src.data);
}

TEST_F(ConvertModule, MatchingBuffersAreCopiedWholeIncludingPadding) {
  test_buffer src(4, U8, {2}, {2}, {3, 1, 8}, -1, 1);
  test_buffer dst(4, U8, {2}, {2}, {3, 1, 8}, -1, 1.00001f);
  dst.rec.desc.max = 1.0f + 1e-5f;
  std::memset(src.data.data(), 0xAB, src.data.size());
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  EXPECT_EQ(dst.data, src.data);
}

TEST_F(ConvertModule, PaddedDestinationIsFilledWithItsZeroPoint) {
  test_buffer src(4, F32, {2}, {1}, {3});
  test_buffer dst(4, U8, {2}, {1}, {3, 1, 8}, -1, 1);
  dst.rec.desc.offset = -128.0f;
  std::memset(dst.data.data(), 0x11, dst.data.size());
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  for (uint32_t w = 0; w < 2; ++w) {
    EXPECT_EQ(dst.data[w * 8], 128);  // start padding
    for (uint32_t lane = 4; lane < 8; ++lane) EXPECT_EQ(dst.data[w * 8 + lane], 128);
    for (uint32_t d = 0; d < 3; ++d) EXPECT_EQ(dst.get<uint8_t>(w, 0, d), 128);  // real 0.0
  }
}

TEST_F(ConvertModule, ShortDepthIntoDepth32KeepsItsStartAndFillsTheOtherLanes) {
  test_buffer src(4, F32, {5}, {2}, {3});
  test_buffer dst(test_buffer::kD32, U8, {5}, {2}, {3, 2}, -1, 1);
  dst.rec.desc.offset = -128.0f;
  for (uint32_t h = 0; h < 2; ++h)
    for (uint32_t w = 0; w < 5; ++w)
      for (uint32_t d = 0; d < 3; ++d) src.set<float>(w, h, d, d == 0 ? -1.5f : (d == 1 ? 0.0f : 1.5f));
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  for (uint32_t h = 0; h < 2; ++h) {
    for (uint32_t w = 0; w < 5; ++w) {
      EXPECT_EQ(dst.get<uint8_t>(w, h, 0), 0);
      EXPECT_EQ(dst.get<uint8_t>(w, h, 1), 128);
      EXPECT_EQ(dst.get<uint8_t>(w, h, 2), 255);
      // Lanes 0-1 are the depth start, 5-31 beyond the depth.
      const size_t group = dst.offset(w, h, 0) - 2;
      for (uint32_t lane : {0u, 1u, 5u, 31u}) EXPECT_EQ(dst.data[group + lane], 128) << lane;
    }
  }
}

TEST_F(ConvertModule, ShortDepthOutOfDepth32ReadsFromItsStart) {
  test_buffer src(test_buffer::kD32, U8, {5}, {2}, {3, 2}, 0, 255);
  test_buffer dst(4, F32, {5}, {2}, {3});
  std::memset(src.data.data(), 0x77, src.data.size());  // lanes outside the depth must not be read as values
  for (uint32_t h = 0; h < 2; ++h)
    for (uint32_t w = 0; w < 5; ++w)
      for (uint32_t d = 0; d < 3; ++d) src.set<uint8_t>(w, h, d, static_cast<uint8_t>(10 * w + d + h));
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  for (uint32_t h = 0; h < 2; ++h)
    for (uint32_t w = 0; w < 5; ++w)
      for (uint32_t d = 0; d < 3; ++d) EXPECT_EQ(dst.get<float>(w, h, d), static_cast<float>(10 * w + d + h));
}

// Short depths move between depth-32 lanes and the packed row a window of
// 16 lanes at a time when the window fits in the group after the depth start
// (starts 0 and 16), lane by lane otherwise (start 17); 8- and 16-bit.
TEST_F(ConvertModule, ShortDepthsKeepEveryOtherLaneForEachStartAndElementSize) {
  struct lane_case {
    uint32_t kind;
    uint32_t start, depth;
  };
  const lane_case cases[] = {{U8, 0, 3}, {U8, 16, 15}, {U8, 17, 5}, {U16, 0, 15}, {U16, 16, 3}, {U16, 17, 2}};
  for (const lane_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " start " + std::to_string(c.start) + " depth " + std::to_string(c.depth));
    const uint32_t e = c.kind == U16 ? 2 : 1;
    const float top = c.kind == U16 ? 65535.0f : 255.0f;
    // Into depth-32: codes k from a float image of scale 1, every other lane
    // the zero point 7 (the destination's offset is -7).
    test_buffer flat(4, F32, {40}, {3}, {c.depth});
    test_buffer d32(test_buffer::kD32, c.kind, {40}, {3}, {c.depth, c.start}, 0, top);
    d32.rec.desc.offset = -7.0f;
    for (uint32_t h = 0; h < 3; ++h)
      for (uint32_t w = 0; w < 40; ++w)
        for (uint32_t d = 0; d < c.depth; ++d) flat.set<float>(w, h, d, static_cast<float>(100 + 3 * w + 11 * h + d));
    ASSERT_EQ(wyx_controller_convert_buffer(&flat.rec, &d32.rec), 0u);
    for (uint32_t h = 0; h < 3; ++h) {
      for (uint32_t w = 0; w < 40; ++w) {
        const size_t group = d32.offset(w, h, 0) - static_cast<size_t>(c.start) * e;
        for (uint32_t lane = 0; lane < 32; ++lane) {
          const bool valid = lane >= c.start && lane < c.start + c.depth;
          const uint32_t expected = valid ? 100 + 3 * w + 11 * h + (lane - c.start) : 7;
          uint32_t got = 0;
          std::memcpy(&got, &d32.data[group + static_cast<size_t>(lane) * e], e);
          ASSERT_EQ(got, expected) << w << "," << h << " lane " << lane;
        }
      }
    }
    // And back out of depth-32 into floats, the other lanes unread.
    test_buffer back(4, F32, {40}, {3}, {c.depth});
    ASSERT_EQ(wyx_controller_convert_buffer(&d32.rec, &back.rec), 0u);
    EXPECT_EQ(back.data, flat.data);
  }
}

TEST_F(ConvertModule, UnusedDepth32LanesOfAConversionHoldTheZeroPoint) {
  test_buffer src(4, F32, {2}, {1}, {3});
  test_buffer dst(test_buffer::kD32, U8, {2}, {1}, {3}, -1, 1);
  dst.rec.desc.offset = -128.0f;
  std::memset(dst.data.data(), 0x11, dst.data.size());
  src.set<float>(1, 0, 2, 1.5f);
  ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  EXPECT_EQ(dst.get<uint8_t>(1, 0, 2), 255);
  for (uint32_t lane = 3; lane < 32; ++lane) EXPECT_EQ(dst.get<uint8_t>(1, 0, lane), 128);
}

// Converting the same pair again reuses its preparation; everything that
// preparing does to the destination is done again, and a record changed in
// any byte is prepared afresh.
TEST_F(ConvertModule, ConvertingTheSamePairAgainRedoesTheCopyAndFillAndFollowsChangedRecords) {
  // A whole copy: the source's new bytes arrive.
  test_buffer a(4, U8, {5}, {2}, {3}, -1, 1), b(4, U8, {5}, {2}, {3}, -1, 1);
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < a.data.size(); ++i) a.data[i] = static_cast<uint8_t>(i * 3 + round);
    ASSERT_EQ(wyx_controller_convert_buffer(&a.rec, &b.rec), 0u);
    EXPECT_EQ(b.data, a.data) << "round " << round;
  }
  // The zero-point fill of a padded destination: scribbled padding is
  // filled again (a destination offset of -7 gives the zero point 7).
  test_buffer f(4, F32, {4}, {2}, {3});
  test_buffer p(4, U8, {4, 1}, {2}, {3}, 0, 255);
  p.rec.desc.offset = -7.0f;
  for (uint32_t h = 0; h < 2; ++h)
    for (uint32_t w = 0; w < 4; ++w)
      for (uint32_t d = 0; d < 3; ++d) f.set<float>(w, h, d, static_cast<float>(w + 10 * h + d));
  ASSERT_EQ(wyx_controller_convert_buffer(&f.rec, &p.rec), 0u);
  const std::vector<uint8_t> first = p.data;
  std::fill(p.data.begin(), p.data.end(), 0xEE);
  ASSERT_EQ(wyx_controller_convert_buffer(&f.rec, &p.rec), 0u);
  EXPECT_EQ(p.data, first);
  EXPECT_EQ(p.data[0], 7) << "padding before the first pixel";
  // A changed range is prepared afresh: 0..255 gives codes w + 10h + d,
  // 0..510 halves them (rounding halves away from zero).
  p.rec.desc.max = 510.0f;
  ASSERT_EQ(wyx_controller_convert_buffer(&f.rec, &p.rec), 0u);
  EXPECT_EQ(p.get<uint8_t>(3, 1, 2), 8);  // 15 / 2 = 7.5
  // So is a changed memory record: the codes go to the new memory.
  std::vector<uint8_t> other(p.data.size(), 0);
  p.rec.mem.cpu_addr = other.data();
  ASSERT_EQ(wyx_controller_convert_buffer(&f.rec, &p.rec), 0u);
  EXPECT_EQ(other[p.offset(3, 1, 2)], 8);
  EXPECT_EQ(other[0], 7);
}

// Buffers with room beyond what their layout addresses (a compiled buffer
// keeps room for blocks a layer reads or writes past the elements; a
// restored one may carry any size its batch stride names): the zero-point
// fill and the whole copy stop at the last byte the layout addresses, so
// their work grows with the layout alone.
TEST_F(ConvertModule, FillAndWholeCopyStopAtTheLastByteTheLayoutAddresses) {
  constexpr size_t kRoom = 1 << 20;
  const auto give_room = [](test_buffer& b, uint8_t fill) {
    b.data.resize(b.data.size() + kRoom, fill);
    b.rec.mem.cpu_addr = b.data.data();
    b.rec.mem.size += static_cast<uint32_t>(kRoom);
  };
  // A pixel of padding after every row: the last byte the layout addresses
  // is padding, filled with the zero point 7; the room after it is not.
  test_buffer f(4, F32, {4}, {2}, {3});
  test_buffer p(4, U8, {4, 0, 5}, {2}, {3}, 0, 255);
  p.rec.desc.offset = -7.0f;
  const size_t addressed = p.data.size();
  give_room(p, 0xEE);
  ASSERT_EQ(wyx_controller_convert_buffer(&f.rec, &p.rec), 0u);
  EXPECT_EQ(p.data[addressed - 1], 7);
  EXPECT_EQ(p.data[addressed], 0xEE);
  EXPECT_EQ(p.data.back(), 0xEE);

  // The same geometry and codes on both sides: copied whole up to the last
  // byte addressed, not into the room.
  test_buffer a(4, U8, {5}, {2}, {3}, -1, 1), b(4, U8, {5}, {2}, {3}, -1, 1);
  for (size_t i = 0; i < a.data.size(); ++i) a.data[i] = static_cast<uint8_t>(i * 3 + 1);
  const size_t copied = a.data.size();
  give_room(a, 0x33);
  give_room(b, 0xEE);
  ASSERT_EQ(wyx_controller_convert_buffer(&a.rec, &b.rec), 0u);
  EXPECT_EQ(b.data[copied - 1], a.data[copied - 1]);
  EXPECT_EQ(std::memcmp(b.data.data(), a.data.data(), copied), 0);
  EXPECT_EQ(b.data[copied], 0xEE);
  EXPECT_EQ(b.data.back(), 0xEE);
}

// A job large enough for the workers, run whole on the calling thread.
void convert_inline(const test_buffer& src, test_buffer& dst) {
  wyx_convert_job job;
  wyx_convert_next next = wyx_convert_next::nothing;
  ASSERT_EQ(wyx_convert_prepare(src.rec, dst.rec, WYX_CONVERT_WORKERS, job, next), 0u);
  EXPECT_EQ(next, wyx_convert_next::worker_run);
  wyx_convert_run_share(job, 0, 1);
}

// Large buffers shared with any number of workers; every element must come
// out as the inline path writes it.
// Shares every conversion that may be split with exactly `helpers` workers
// while it lives.
class helpers_fixed {
 public:
  explicit helpers_fixed(int32_t helpers) : previous_(wyx_convert_set_helpers(helpers)) {}
  ~helpers_fixed() { wyx_convert_set_helpers(previous_); }
  helpers_fixed(const helpers_fixed&) = delete;
  helpers_fixed& operator=(const helpers_fixed&) = delete;

 private:
  int32_t previous_;
};

TEST_F(ConvertModule, WorkerRunsMatchTheElementFormulaOnLargeBuffers) {
  struct big_case {
    int src_layout, dst_layout;
    uint32_t w, h, d;
  };
  const big_case cases[] = {
      {4, 4, 64, 64, 32},   // split over the height
      {4, 6, 64, 64, 40},   // into depth-32, partial groups
      {6, 4, 64, 64, 40},
      {4, 4, 1, 1, 80000},  // only the inner loop is long enough to split
      {0, 4, 2, 64, 600},   // transposing
      {4, 0, 112, 20, 32},  // and back, the tile loop split last
      {4, 6, 256, 128, 3},  // short depth into depth-32: staged through a packed row
      {6, 4, 256, 128, 3},  // and out of it
  };
  for (const big_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src_layout) + "->" + std::to_string(c.dst_layout) + " " + std::to_string(c.d));
    test_buffer src(c.src_layout, F32, {c.w}, {c.h}, {c.d});
    test_buffer dst(c.dst_layout, U8, {c.w}, {c.h}, {c.d}, -1, 1);
    ASSERT_GE(src.data.size(), 40961u);
    for (uint32_t h = 0; h < c.h; ++h)
      for (uint32_t w = 0; w < c.w; ++w)
        for (uint32_t d = 0; d < c.d; ++d)
          src.set<float>(w, h, d, static_cast<float>(static_cast<int>((h * 131 + w * 17 + d) % 600) - 300) / 256.0f);
    // The same job run whole on this thread writes the same bytes.
    test_buffer inline_dst(c.dst_layout, U8, {c.w}, {c.h}, {c.d}, -1, 1);
    convert_inline(src, inline_dst);
    for (int32_t helpers = 1; helpers <= static_cast<int32_t>(WYX_CONVERT_WORKERS); ++helpers) {
      const helpers_fixed fixed(helpers);
      std::fill(dst.data.begin(), dst.data.end(), 0xEE);
      ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
      ASSERT_EQ(inline_dst.data, dst.data) << helpers << " workers";
    }
    const float scale = 2.0f / 255.0f;
    for (uint32_t h = 0; h < c.h; ++h)
      for (uint32_t w = 0; w < c.w; ++w)
        for (uint32_t d = 0; d < c.d; ++d) {
          const float real = src.get<float>(w, h, d);
          const float v = real > 1.0f ? 255.0f : real < -1.0f ? 0.0f : std::fmin(255.0f, std::roundf(real / scale + 128.0f));
          ASSERT_EQ(dst.get<uint8_t>(w, h, d), static_cast<uint8_t>(v)) << w << "," << h << "," << d;
        }
  }
}

// What the element formulas write for one source element, in the
// destination's stored bits: the module's parameters of each quantised side
// come from its range (scale = range / divisor, offset rounded from
// min / scale), signed codes are the unsigned ones with the top bit flipped.
struct formula_side {
  uint32_t kind;
  float min, max;
  bool quantised() const { return kind != F32; }
  uint32_t bytes() const { return kind == F32 ? 4 : (kind == U16 || kind == S16 ? 2 : 1); }
  uint32_t top() const { return bytes() == 2 ? 65535u : 255u; }
  uint32_t flip() const { return kind == S8 ? 0x80u : (kind == S16 ? 0x8000u : 0u); }
  float scale() const { return static_cast<float>((static_cast<double>(max) - min) / top()); }
  float offset() const { return static_cast<float>(std::round(min / ((static_cast<double>(max) - min) / top()))); }
};

uint32_t formula_bits(const formula_side& in, const formula_side& out, uint32_t stored) {
  if (in.quantised() && out.quantised() && in.min == out.min && in.max == out.max) return stored ^ in.flip() ^ out.flip();
  float real = 0.0f;
  if (in.quantised())
    real = in.scale() * (in.offset() + static_cast<float>(stored ^ in.flip()));
  else
    std::memcpy(&real, &stored, 4);
  if (!out.quantised()) {
    uint32_t bits = 0;
    std::memcpy(&bits, &real, 4);
    return bits;
  }
  uint32_t q = 0;
  if (in.quantised()) {
    real = std::min(std::max(real, out.min), out.max);
    q = wyx_round_saturate(real / out.scale() - out.offset(), out.top());
  } else {
    q = real > out.max ? out.top() : (real < out.min ? 0 : wyx_round_saturate(real / out.scale() - out.offset(), out.top()));
  }
  return q ^ out.flip();
}

uint32_t stored_bits(const test_buffer& b, uint32_t bytes, uint32_t w, uint32_t h, uint32_t d) {
  uint32_t bits = 0;
  std::memcpy(&bits, b.data.data() + b.offset(w, h, d), bytes);
  return bits;
}

// Between plain layouts whose innermost dimensions differ the conversion
// turns tiles of the source; every element still gets its formula at its
// coordinates, with padding on both sides, for tiles of a few channels, a
// few packed pixels and whole blocks.
TEST_F(ConvertModule, TurnedConversionsWriteEachElementsFormulaAtItsCoordinates) {
  struct turned_case {
    const char* name;
    formula_side in, out;
  };
  const turned_case cases[] = {
      {"copy", {U8, -1, 1}, {U8, -1, 1}},
      {"requantise", {U8, -1, 1}, {U8, -0.5f, 1}},
      {"requantise_steep_signed", {S8, 0, 255}, {S8, 0, 1}},
      {"requantise_16", {U16, -1, 1}, {S16, -0.5f, 1}},
      {"quantise", {F32, 0, 0}, {U8, -1, 1}},
      {"dequantise", {S16, -1, 1}, {F32, 0, 0}},
  };
  struct shape_case {
    test_extent w, h, d;
  };
  const shape_case shapes[] = {
      {{37}, {5}, {3}},         // three channels
      {{33, 1, 35}, {2}, {4}},  // four, with padding on the width
      {{35}, {3}, {32, 2}},     // whole blocks, with a depth start
      {{3}, {40}, {17}},        // a short width
      {{1}, {1}, {37}},         // one pixel
      {{37}, {1}, {1}},         // one row of one channel
  };
  const int pairs[][2] = {{0, 4}, {4, 0}, {2, 5}, {5, 1}};
  for (const turned_case& c : cases) {
    for (const auto& pair : pairs) {
      if ((c.in.flip() != 0 || c.out.flip() != 0) && (pair[0] % 4 != 0 || pair[1] % 4 != 0)) continue;  // signed kinds: 0 and 4 only
      for (const shape_case& sh : shapes) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(pair[0]) + "->" + std::to_string(pair[1]) + " " +
                     std::to_string(sh.w.size) + "x" + std::to_string(sh.h.size) + "x" + std::to_string(sh.d.size));
        test_buffer src(pair[0], c.in.kind, sh.w, sh.h, sh.d, c.in.min, c.in.max);
        test_buffer dst(pair[1], c.out.kind, {sh.w.size, 2}, {sh.h.size, 0, sh.h.size + 1}, {sh.d.size}, c.out.min,
                        c.out.max);
        for (uint32_t h = 0; h < sh.h.size; ++h)
          for (uint32_t w = 0; w < sh.w.size; ++w)
            for (uint32_t d = 0; d < sh.d.size; ++d) {
              const uint32_t k = (h * 131 + w * 17 + d * 5) % 600;
              if (c.in.quantised())
                src.set_value(w, h, d, static_cast<double>((k * 113) % (c.in.top() + 1)) - (c.in.flip() != 0 ? c.in.flip() : 0));
              else
                src.set<float>(w, h, d, (static_cast<float>(k) - 300.0f) / 256.0f);
            }
        ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
        for (uint32_t h = 0; h < sh.h.size; ++h)
          for (uint32_t w = 0; w < sh.w.size; ++w)
            for (uint32_t d = 0; d < sh.d.size; ++d)
              ASSERT_EQ(stored_bits(dst, c.out.bytes(), w, h, d),
                        formula_bits(c.in, c.out, stored_bits(src, c.in.bytes(), w, h, d)))
                  << w << "," << h << "," << d;
      }
    }
  }
}

// One job prepared again and again, as an execute's plan is for new
// buffers: each preparation's codes follow its own ranges and kinds, also
// where they differ from the last one's only in a range or a sign.
TEST(ConvertPrepare, AJobPreparedAgainWritesTheCodesOfItsNewRanges) {
  struct again_case {
    uint32_t src_kind, dst_kind;
    float dst_min;
  };
  const again_case cases[] = {
      {U8, U8, -0.5f}, {U8, U8, -0.5f}, {U8, U8, 0.0f}, {U8, S8, 0.0f}, {S8, S8, 0.0f}, {U16, U16, 0.0f}, {U16, U16, -0.5f},
  };
  wyx_convert_job job;
  for (const again_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src_kind) + "->" + std::to_string(c.dst_kind) + " from " + std::to_string(c.dst_min));
    test_buffer src(4, c.src_kind, {40}, {3}, {5}, -1, 1);
    test_buffer dst(4, c.dst_kind, {40}, {3}, {5}, c.dst_min, 1);
    const formula_side in{c.src_kind, -1, 1}, out{c.dst_kind, c.dst_min, 1};
    for (size_t i = 0; i < src.data.size(); ++i) src.data[i] = static_cast<uint8_t>(i * 7 + 3);
    wyx_convert_next next = wyx_convert_next::nothing;
    ASSERT_EQ(wyx_convert_prepare(src.rec, dst.rec, 1, job, next), 0u);
    wyx_convert_run_share(job, 0, 1);
    for (uint32_t h = 0; h < 3; ++h)
      for (uint32_t w = 0; w < 40; ++w)
        for (uint32_t d = 0; d < 5; ++d)
          ASSERT_EQ(stored_bits(dst, out.bytes(), w, h, d), formula_bits(in, out, stored_bits(src, in.bytes(), w, h, d)));
  }
}

TEST(ConvertPrepare, OnlyBuffersAboveTheByteThresholdMayBeSplit) {
  struct run_case {
    const char* name;
    int src_layout, dst_layout;
    uint32_t src_kind, dst_kind;
    uint32_t w, h, d;
    wyx_convert_next expected;
  };
  const run_case cases[] = {
      {"40960 bytes on both sides", 4, 4, U8, U8, 1, 1, 40960, wyx_convert_next::inline_run},
      {"40961 bytes on both sides", 4, 4, U8, U8, 1, 1, 40961, wyx_convert_next::worker_run},
      {"40960 float bytes into 10240", 4, 4, F32, U8, 32, 32, 10, wyx_convert_next::inline_run},
      {"no dimension reaches the worker count", 4, 4, F32, U8, 1, 3, 3, wyx_convert_next::inline_run},
      {"quantising 224x224x3", 4, 4, F32, U8, 224, 224, 3, wyx_convert_next::worker_run},
      {"dequantising 224x224x3", 4, 4, U8, F32, 224, 224, 3, wyx_convert_next::worker_run},
      // Group moves count the depth-32 buffer against 81921 bytes: 80 x 32
      // pixels of one group are 81920 bytes, 2561 pixels 81952.
      {"81920 depth-32 bytes", 4, test_buffer::kD32, U8, U8, 80, 32, 20, wyx_convert_next::inline_run},
      {"81952 depth-32 bytes", 4, test_buffer::kD32, U8, U8, 2561, 1, 20, wyx_convert_next::worker_run},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_buffer src(c.src_layout, c.src_kind, {c.w}, {c.h}, {c.d}, -1, 1);
    test_buffer dst(c.dst_layout, c.dst_kind, {c.w}, {c.h}, {c.d}, -0.5, 1);
    if (c.dst_layout == test_buffer::kD32) dst.rec.desc.min = -1;  // a group move needs equal quantisation
    wyx_convert_job job;
    wyx_convert_next next = wyx_convert_next::nothing;
    ASSERT_EQ(wyx_convert_prepare(src.rec, dst.rec, WYX_CONVERT_WORKERS, job, next), 0u);
    EXPECT_EQ(next, c.expected);
  }
}

// Group moves of pixels with one partial group each move runs of pixels in
// whole vectors; every element keeps its coordinates, the other lanes hold
// the zero point, nothing outside the elements of the interleaved side is
// written, on the calling thread and shared with workers.
TEST_F(ConvertModule, GroupMovesOfShortDepthsKeepCoordinatesLanesAndPadding) {
  struct short_case {
    uint32_t kind;
    test_extent w;
    uint32_t h, depth;
  };
  const short_case cases[] = {
      {U8, {150}, 300, 3},       // windows of 16 lanes, the last pixels exact
      {U8, {37}, 5, 16},         // a window exactly the depth
      {U8, {200}, 210, 20},      // windows of 32 lanes
      {U16, {90}, 301, 5},       // 16-bit
      {U16, {40}, 7, 31},        // the widest window, a lane short of the group
      {U8, {40, 1, 43}, 3, 3},   // width padding on the interleaved side: lane by lane
  };
  for (const short_case& c : cases) {
    const float top = c.kind == U16 ? 65535.0f : 255.0f;
    for (const bool to_d32 : {true, false}) {
      for (const int32_t helpers : {0, static_cast<int32_t>(WYX_CONVERT_WORKERS)}) {
        SCOPED_TRACE(std::to_string(c.kind) + " depth " + std::to_string(c.depth) + " width " + std::to_string(c.w.size) +
                     (to_d32 ? " into" : " out of") + " depth-32 with " + std::to_string(helpers) + " helpers");
        const helpers_fixed fixed(helpers);
        // Scale 1 and offset -7: the zero point is 7.
        test_buffer flat(4, c.kind, c.w, {c.h}, {c.depth}, -7.0f, top - 7.0f);
        test_buffer d32(test_buffer::kD32, c.kind, c.w, {c.h}, {c.depth}, -7.0f, top - 7.0f);
        test_buffer& src = to_d32 ? flat : d32;
        test_buffer& dst = to_d32 ? d32 : flat;
        for (size_t i = 0; i < src.data.size(); ++i) src.data[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
        std::fill(dst.data.begin(), dst.data.end(), 0xA5);
        const std::vector<uint8_t> before = dst.data;
        ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
        const uint32_t e = c.kind == U16 ? 2 : 1;
        std::vector<bool> element(dst.data.size(), false);
        for (uint32_t h = 0; h < c.h; ++h)
          for (uint32_t w = 0; w < c.w.size; ++w) {
            for (uint32_t d = 0; d < c.depth; ++d) {
              ASSERT_EQ(stored_bits(dst, e, w, h, d), stored_bits(src, e, w, h, d)) << w << "," << h << "," << d;
              for (uint32_t b = 0; b < e; ++b) element[dst.offset(w, h, d) + b] = true;
            }
            if (to_d32) {
              for (uint32_t lane = c.depth; lane < WYX_D32_LANES; ++lane) ASSERT_EQ(dst.value(w, h, lane), 7) << lane;
            }
          }
        if (!to_d32) {
          for (size_t b = 0; b < dst.data.size(); ++b) {
            if (!element[b]) {
              ASSERT_EQ(dst.data[b], before[b]) << "byte " << b << " outside the elements";
            }
          }
        }
      }
    }
  }
}

TEST_F(ConvertModule, WorkerGroupMovesMatchTheInlineRun) {
  for (const bool to_d32 : {true, false}) {
    SCOPED_TRACE(to_d32 ? "to depth-32" : "from depth-32");
    const int src_layout = to_d32 ? 4 : test_buffer::kD32;
    const int dst_layout = to_d32 ? test_buffer::kD32 : 4;
    test_buffer src(src_layout, U8, {64}, {64}, {40}, -1, 1);
    test_buffer dst(dst_layout, U8, {64}, {64}, {40}, -1, 1);
    test_buffer inline_dst(dst_layout, U8, {64}, {64}, {40}, -1, 1);
    for (size_t i = 0; i < src.data.size(); ++i) src.data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    convert_inline(src, inline_dst);
    for (int32_t helpers = 1; helpers <= static_cast<int32_t>(WYX_CONVERT_WORKERS); helpers += 3) {
      const helpers_fixed fixed(helpers);
      ASSERT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
      EXPECT_EQ(inline_dst.data, dst.data) << helpers << " workers";
    }
    for (uint32_t d = 0; d < 40; ++d) ASSERT_EQ(dst.get<uint8_t>(63, 63, d), src.get<uint8_t>(63, 63, d));
  }
}

struct failure_case {
  const char* name;
  uint32_t src_kind, dst_kind;
  int src_layout, dst_layout;
  uint32_t src_dims[3], dst_dims[3];
  const char* message;
};

const failure_case kFailures[] = {
    {"kind_without_conversion", WYX_QUANT_TF32, F32, 4, 4, {3, 4, 5}, {3, 4, 5}, "Conversion does not exist quant type 5->4"},
    {"element_counts_differ", U8, F32, 4, 4, {3, 4, 5}, {3, 4, 6}, "NumElemInput: 60 NumElemOutput: 72"},
    {"same_count_other_shape", U8, F32, 4, 4, {3, 4, 5}, {5, 4, 3}, "Dimension Sizes Don't Match"},
    {"code_without_layout_pair", U8, S8, 1, 2, {3, 4, 5}, {3, 4, 5}, "MISSING THIS CONVERT CONFIG"},
    {"depth32_pair_without_conversion", F32, U8, 6, 0, {3, 4, 5}, {3, 4, 5}, "MISSING THIS CONVERT CONFIG"},
};

class ConvertFailures : public ConvertModule, public ::testing::WithParamInterface<failure_case> {};

TEST_P(ConvertFailures, ReturnFourWithOneLogLineAndWriteNothing) {
  const failure_case& c = GetParam();
  test_buffer src(c.src_layout, c.src_kind, {c.src_dims[0]}, {c.src_dims[1]}, {c.src_dims[2]});
  test_buffer dst(c.dst_layout, c.dst_kind, {c.dst_dims[0]}, {c.dst_dims[1]}, {c.dst_dims[2]}, -1, 1);
  std::memset(dst.data.data(), 0x5A, dst.data.size());
  const std::vector<uint8_t> before = dst.data;
  EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 4u);
  EXPECT_EQ(count_lines(c.message), 1u);
  EXPECT_EQ(dst.data, before);
}

INSTANTIATE_TEST_SUITE_P(Refused, ConvertFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertModule, DescriptorsThatDoNotFitTheirMemoryAreRefused) {
  struct bad_case {
    const char* name;
    void (*spoil)(_wyx_buffer_v2_t&);
  };
  const bad_case cases[] = {
      {"memory smaller than the layout", [](_wyx_buffer_v2_t& b) { b.mem.size -= 1; }},
      {"no CPU address", [](_wyx_buffer_v2_t& b) { b.mem.cpu_addr = nullptr; }},
      {"ids without a layout", [](_wyx_buffer_v2_t& b) { b.desc.dims[1].dim_type = b.desc.dims[0].dim_type; }},
      {"huge extent", [](_wyx_buffer_v2_t& b) { b.desc.dims[1].stride = 0xFFFFFFFFu; }},
      {"element size of another kind", [](_wyx_buffer_v2_t& b) { b.desc.dims[0].element_size = 2; }},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_buffer src(4, F32, {3}, {4}, {5});
    test_buffer dst(4, U8, {3}, {4}, {5}, -1, 1);
    c.spoil(dst.rec);
    EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 4u);
    test_buffer src2(4, F32, {3}, {4}, {5});
    test_buffer dst2(4, U8, {3}, {4}, {5}, -1, 1);
    c.spoil(src2.rec);
    EXPECT_EQ(wyx_controller_convert_buffer(&src2.rec, &dst2.rec), 4u);
  }
}

// A layout's span must hold the bytes of its elements (for depth-32 the
// whole groups of its pixels) without two of them sharing one. Two depth
// elements per pixel in depth rows of 2 bytes take the 4 bytes they reach;
// in rows of 1 byte depth 1 of pixel 0 and depth 0 of pixel 1 are the same
// byte, 4 bytes of elements in 3. Depth-32 pixels of 2 x 2 in width rows of
// 2 groups take the 4 groups (128 bytes) they reach; in rows of 1 group
// pixel (1, 0) is pixel (0, 1), 4 groups in 3 (96 bytes).
TEST_F(ConvertModule, LayoutsWhoseElementsShareBytesAreRefused) {
  struct bound_case {
    const char* name;
    int layout;
    uint32_t w, h, d;
    uint32_t row_extent;  // record 0's stride: depth row bytes, or depth-32 pixels a width row holds
    uint32_t result;
    const char* message;
  };
  const bound_case cases[] = {
      {"depth rows that fit exactly", 4, 2, 1, 2, 2, 0, nullptr},
      {"depth rows one byte short", 4, 2, 1, 2, 1, 4, "Memory layout: elements of 4 bytes revisit the 3 bytes they reach"},
      {"depth-32 rows that fit exactly", test_buffer::kD32, 2, 2, 1, 2, 0, nullptr},
      {"depth-32 rows one group short", test_buffer::kD32, 2, 2, 1, 1, 4,
       "Memory layout: elements of 128 bytes revisit the 96 bytes they reach"},
  };
  for (const bound_case& c : cases) {
    for (const bool spoil_source : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (spoil_source ? ", source" : ", destination"));
      android_log_capture::instance().clear();
      test_buffer src(spoil_source ? c.layout : 4, spoil_source ? U8 : F32, {c.w}, {c.h}, {c.d});
      test_buffer dst(spoil_source ? 4 : c.layout, spoil_source ? F32 : U8, {c.w}, {c.h}, {c.d});
      (spoil_source ? src : dst).rec.desc.dims[0].stride = c.row_extent;
      std::memset(dst.data.data(), 0x5A, dst.data.size());
      const std::vector<uint8_t> before = dst.data;
      EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), c.result);
      if (c.message != nullptr) {
        EXPECT_EQ(count_lines(c.message), 1u);
        EXPECT_EQ(count_lines("Invalid Memory Layout"), 1u);
        EXPECT_EQ(dst.data, before);
      } else {
        EXPECT_EQ(count_lines("Memory layout:"), 0u);
      }
    }
  }
}

// A restored network whose execute copied for minutes: three depth bytes in
// rows of 0 bytes, so that all 4143972352 x 2 pixels lie on the same three
// bytes and a buffer of 3 bytes holds the span. Refused before any copy.
TEST_F(ConvertModule, PixelsOnRowsOfNoBytesAreRefusedBeforeAnyCopy) {
  test_buffer src(4, U8, {1}, {2}, {3});
  test_buffer dst(4, U8, {1}, {2}, {3});
  for (test_buffer* b : {&src, &dst}) {
    b->rec.desc.dims[0].stride = 0;
    b->rec.desc.dims[1].num_elements = 4143972352u;
    b->rec.desc.dims[1].stride = 2;
  }
  src.rec.mem.size = 3;
  std::memset(dst.data.data(), 0x5A, dst.data.size());
  const std::vector<uint8_t> before = dst.data;
  EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 4u);
  EXPECT_EQ(count_lines("Memory layout: elements of 24863834112 bytes revisit the 3 bytes they reach"), 2u);
  EXPECT_EQ(dst.data, before);
}

// Buffers of no element convert nothing, however many pixels their other
// records count: a depth of 0 under (2^32 - 1) x (2^32 - 1) pixels packed
// in rows of 0 bytes, into depth-32 pixels that a depth of 0 leaves without
// a group. Walking the pixels would take for ever, and writing their
// groups would run past the destination's 32 bytes.
TEST_F(ConvertModule, BuffersOfNoElementConvertNothing) {
  test_buffer src(4, F32, {1}, {1}, {1});
  test_buffer dst(test_buffer::kD32, U8, {1}, {1}, {1}, -1, 1);
  for (test_buffer* b : {&src, &dst}) {
    wyx_buffer_dim* dims = b->rec.desc.dims;
    const bool d32 = b == &dst;
    dims[d32 ? 1 : 0].num_elements = 0;
    dims[d32 ? 0 : 1].num_elements = 0xFFFFFFFFu;
    dims[2].num_elements = 0xFFFFFFFFu;
  }
  src.rec.desc.dims[0].stride = 0;
  std::memset(dst.data.data(), 0x5A, dst.data.size());
  const std::vector<uint8_t> before = dst.data;
  EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  EXPECT_EQ(dst.data, before);
}

TEST(ConvertModuleLifecycle, ConvertBeforeInitReturnsOneAndDeinitIsIdempotent) {
  test_buffer src(4, F32, {1}, {1}, {1});
  test_buffer dst(4, U8, {1}, {1}, {1});
  EXPECT_EQ(wyx_controller_convert_deinit(), 0);
  EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 1u);
  EXPECT_TRUE(android_log_capture::instance().contains("Convert Module Not Initialized"));
  ASSERT_EQ(wyx_controller_convert_init(), 0);
  EXPECT_EQ(wyx_controller_convert_buffer(&src.rec, &dst.rec), 0u);
  EXPECT_EQ(wyx_controller_convert_deinit(), 0);
  EXPECT_EQ(wyx_controller_convert_deinit(), 0);
}

TEST(ConvertTf8ToFloat, ScalesAndClampsToTheRange) {
  EXPECT_EQ(wyx_controller_convert_tf8_to_float(10, -100, 100, -5, 2), 10.0f);
  EXPECT_EQ(wyx_controller_convert_tf8_to_float(255, -100, 100, 0, 1), 100.0f);
  EXPECT_EQ(wyx_controller_convert_tf8_to_float(0, -1, 1, -128, 1), -1.0f);
}

}  // namespace
