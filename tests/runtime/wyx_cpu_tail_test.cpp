/*
 * Runs the softmax and argmax tails over small pictures and compares the depth row of each pixel
 * with values worked out by hand. Most tests fill a source buffer, run one tail and read the
 * destination back; the checks at the end pass mismatched or damaged records instead. Status 0
 * means done, 8 that the tail does not take the element kinds, and 1 that the shapes, records or
 * memory do not fit. Where a refusal must leave the destination alone, its bytes are compared with
 * a copy taken before the call.
 */
#include "runtime/wyx_cpu_tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/android_log_capture.h"
#include "platform/wyx_buffer_desc.h"
#include "wyx_test_buffer.h"

namespace {

using namespace test_kinds;


// The codes are one pixel's depth row, so their number is the depth, and probabilities needs an
// entry for each. With min and max a signed code counts from the bottom of its range: code -128
// stands for the same value as unsigned code 0.
struct softmax_case {
  const char* name;
  uint32_t kind;
  float min, max;
  std::vector<int32_t> codes;
  std::vector<float> probabilities;
};

// Must stay above the table, which reads it while both are initialised in order of definition. Two
// codes one step apart weigh 1 to e, which gives 1 / (1 + e) = 0.269 and e / (1 + e) = 0.731.
const float e = std::exp(1.0f);

// A source range of 256 (or 65536) makes every code step 1.0.
const softmax_case kSoftmaxCases[] = {
    {"equal_codes_share_evenly", U8, 0, 255, {9, 9, 9, 9, 9}, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}},
    {"two_codes_one_apart", U8, 0, 256, {0, 1}, {1 / (1 + e), e / (1 + e)}},
    {"signed_eight_bit_adds_half_the_range", S8, 0, 256, {-128, -127}, {1 / (1 + e), e / (1 + e)}},
    {"unsigned_sixteen_bit", U16, 0, 65536, {40000, 40001}, {1 / (1 + e), e / (1 + e)}},
    {"signed_sixteen_bit_adds_its_own_half", S16, 0, 65536, {-32768, -32767}, {1 / (1 + e), e / (1 + e)}},
    {"large_spread_underflows_to_zero_not_nan", U16, 0, 65536, {0, 65535}, {0.0f, 1.0f}},
};

class Softmax : public ::testing::TestWithParam<softmax_case> {};

TEST_P(Softmax, WritesTheProbabilitiesOfEveryPixelInFloatAndDepth32Layouts) {
  const softmax_case& c = GetParam();
  const uint32_t depth = static_cast<uint32_t>(c.codes.size());
  // Each pair is the source layout, then the destination layout.
  const int layouts[][2] = {{4, 4}, {test_buffer::kD32, 4}, {4, 0}};
  for (const auto& pair : layouts) {
    SCOPED_TRACE(std::to_string(pair[0]) + "->" + std::to_string(pair[1]));
    test_buffer src(pair[0], c.kind, {3}, {2}, {depth}, c.min, c.max);
    test_buffer dst(pair[1], F32, {3}, {2}, {depth});
    // Every pixel gets the same row, so a tail that steps to the wrong place between pixels or
    // depth elements reads or writes values that do not match.
    for (uint32_t h = 0; h < 2; ++h)
      for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t d = 0; d < depth; ++d) src.set_value(w, h, d, c.codes[d]);
    ASSERT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 0u);
    for (uint32_t h = 0; h < 2; ++h)
      for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t d = 0; d < depth; ++d) {
          const float p = dst.get<float>(w, h, d);
          // The spread case has exponents 0 and 65535. exp(65535) is beyond a float, and infinity
          // divided by infinity would be NaN; the row must come out as 0 and 1.
          ASSERT_FALSE(std::isnan(p));
          // The tolerance is about three float steps just below 1.0.
          EXPECT_NEAR(p, c.probabilities[d], 2e-7f) << d;
        }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Softmax, ::testing::ValuesIn(kSoftmaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The destination range is 0 to 1, so a probability p becomes floor(p x 256) or floor(p x 65536),
// and signed kinds subtract half of that count. A depth of 1 always has probability 1.0, whose
// code 256 (or 128 when signed) does not fit and must stop at 255 (or 127) instead of wrapping to
// 0 (or -128).
TEST(SoftmaxQuantised, WritesTruncatedCodesSaturatedToTheElement) {
  struct quant_case {
    uint32_t kind;
    std::vector<int32_t> codes;  // unsigned 8-bit source codes, range 256
    std::vector<int32_t> expected;
  };
  const quant_case cases[] = {
      {U8, {5, 5, 5, 5}, {64, 64, 64, 64}},          // floor(256 x 0.25)
      {S8, {5, 5, 5, 5}, {-64, -64, -64, -64}},      // 64 - 128
      {U16, {5, 5, 5, 5}, {16384, 16384, 16384, 16384}},
      {S16, {5, 5, 5, 5}, {-16384, -16384, -16384, -16384}},
      {U8, {7}, {255}},                              // probability 1.0: 256 saturates
      {S8, {7}, {127}},
  };
  for (const quant_case& c : cases) {
    const uint32_t depth = static_cast<uint32_t>(c.codes.size());
    SCOPED_TRACE(std::to_string(c.kind) + " depth " + std::to_string(depth));
    // The source stays unsigned 8-bit in every case; only the destination kind changes.
    test_buffer src(4, U8, {1}, {1}, {depth}, 0, 256);
    test_buffer dst(4, c.kind, {1}, {1}, {depth}, 0, 1);
    for (uint32_t d = 0; d < depth; ++d) src.set_value(0, 0, d, c.codes[d]);
    ASSERT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 0u);
    for (uint32_t d = 0; d < depth; ++d) {
      EXPECT_EQ(dst.value(0, 0, d), c.expected[d]);
    }
  }
}

// The same two codes run twice with beta 2 in the record. Without the flag the second probability
// is e / (1 + e) = 0.731; with it the exponents double and it is e^2 / (1 + e^2) = 0.881.
TEST(SoftmaxBeta, FlaggedBetaScalesTheExponents) {
  test_buffer src(4, U8, {1}, {1}, {2}, 0, 256);
  test_buffer dst(4, F32, {1}, {1}, {2});
  src.set<uint8_t>(0, 0, 0, 0);
  src.set<uint8_t>(0, 0, 1, 1);
  src.rec.desc.softmax_beta = 2.0f;
  ASSERT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 0u);
  EXPECT_NEAR(dst.get<float>(0, 0, 1), e / (1 + e), 2e-7f);  // beta ignored without the flag
  src.rec.desc.dims[0].flags = 1;
  ASSERT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 0u);
  EXPECT_NEAR(dst.get<float>(0, 0, 1), e * e / (1 + e * e), 2e-7f);
}

// The codes are one pixel's depth row and index is the position of its largest code.
struct argmax_case {
  const char* name;
  uint32_t kind;
  std::vector<int32_t> codes;
  uint32_t index;
};

// Equal maxima keep the lower index, so 3, 7, 7, 2 gives 1. A search that began with a maximum of
// 0 would never leave index 0 on the two negative rows, where 1 is expected.
const argmax_case kArgmaxCases[] = {
    {"first_of_equal_maxima", U8, {3, 7, 7, 2}, 1},
    {"signed_all_negative", S8, {-5, -3, -9}, 1},
    {"signed_sixteen_bit_all_negative", S16, {-30000, -200, -201}, 1},
    {"all_zero", U16, {0, 0, 0}, 0},
    {"last_is_largest", U16, {1, 2, 65535}, 2},
};

class Argmax : public ::testing::TestWithParam<argmax_case> {};

TEST_P(Argmax, WritesTheIndexOfTheLargestCodePerPixel) {
  const argmax_case& c = GetParam();
  const uint32_t depth = static_cast<uint32_t>(c.codes.size());
  for (int layout : {4, test_buffer::kD32, 1}) {
    SCOPED_TRACE(layout);
    test_buffer src(layout, c.kind, {2, 1, 4}, {3}, {depth, 2, 40});
    // One 32-bit index per pixel, hence a depth of 1 whatever the source depth is.
    test_buffer dst(4, U32, {2}, {3}, {1});
    for (uint32_t h = 0; h < 3; ++h)
      for (uint32_t w = 0; w < 2; ++w)
        for (uint32_t d = 0; d < depth; ++d) src.set_value(w, h, d, c.codes[d]);
    ASSERT_EQ(wyx_controller_argmax(&src.rec, &dst.rec), 0u);
    for (uint32_t h = 0; h < 3; ++h)
      for (uint32_t w = 0; w < 2; ++w) EXPECT_EQ(dst.get<uint32_t>(w, h, 0), c.index);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Argmax, ::testing::ValuesIn(kArgmaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both tails get the same pair of buffers in each case. Kinds are judged before shapes: a float
// source gives argmax status 8 although the destination depth of 4 would be wrong for it too.
TEST(CpuTailChecks, RefuseBadKindsShapesAndRecordsWithoutWriting) {
  struct check_case {
    const char* name;
    uint32_t src_kind, dst_kind;
    uint32_t dst_w, dst_d;
    uint32_t softmax_status, argmax_status;
    const char* message;  // logged by the call that returns 1
  };
  const check_case cases[] = {
      {"float source", F32, F32, 2, 4, 8, 8, nullptr},
      {"argmax into float", U8, F32, 2, 1, 1, 8, "Softmax: dim descs don't match"},
      {"softmax into 32-bit codes", U8, U32, 2, 1, 8, 0, nullptr},
      {"width differs", U8, U32, 3, 1, 8, 1, "Argmax: dim descs don't match"},
      {"softmax width differs", U8, F32, 3, 4, 1, 8, "Softmax: dim descs don't match"},
      {"argmax depth not one", U8, U32, 2, 4, 8, 1, "Argmax: dim descs don't match"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    android_log_capture::instance().clear();
    test_buffer src(4, c.src_kind, {2}, {2}, {4});
    test_buffer dst(4, c.dst_kind, {c.dst_w}, {2}, {c.dst_d});
    std::fill(dst.data.begin(), dst.data.end(), 0x77);
    const std::vector<uint8_t> before = dst.data;
    EXPECT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), c.softmax_status);
    // Where argmax is expected to succeed it would write its indices, so neither the call nor the
    // comparison of bytes is made for that case.
    if (c.argmax_status != 0) {
      EXPECT_EQ(wyx_controller_argmax(&src.rec, &dst.rec), c.argmax_status);
      EXPECT_EQ(dst.data, before);
    }
    if (c.message != nullptr) {
      EXPECT_TRUE(android_log_capture::instance().contains(c.message));
    }
  }
}

// Rows of 0 bytes under 4143972352 pixels put every pixel on the same
// depth row: both tails refuse such a source before walking a pixel. A
// depth of 0 under (2^32 - 1) x (2^32 - 1) pixels is a softmax with
// nothing to write, done without walking them.
TEST(CpuTailChecks, PixelsSharingOneRowAreRefusedAndEmptyRowsAreNotWalked) {
  test_buffer src(4, U8, {1}, {1}, {3});
  test_buffer dst(4, F32, {1}, {1}, {3});
  test_buffer idx(4, U32, {1}, {1}, {1});
  src.rec.desc.dims[0].stride = 0;
  src.rec.desc.dims[1].num_elements = 4143972352u;
  android_log_capture::instance().clear();
  EXPECT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 1u);
  EXPECT_TRUE(android_log_capture::instance().contains("Softmax: dim descs are invalid"));
  EXPECT_EQ(wyx_controller_argmax(&src.rec, &idx.rec), 1u);
  EXPECT_TRUE(android_log_capture::instance().contains("Argmax: dim descs are invalid"));

  // Both records change alike so that their dimensions still match. The source keeps its row
  // stride of 0, which was refused above but does no harm once a row has no elements.
  for (test_buffer* b : {&src, &dst}) {
    b->rec.desc.dims[0].num_elements = 0;
    b->rec.desc.dims[1].num_elements = 0xFFFFFFFFu;
    b->rec.desc.dims[2].num_elements = 0xFFFFFFFFu;
  }
  std::fill(dst.data.begin(), dst.data.end(), 0x77);
  const std::vector<uint8_t> before = dst.data;
  EXPECT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 0u);
  EXPECT_EQ(dst.data, before);
}

TEST(CpuTailChecks, MissingBuffersRecordsAndMemoryReturnOne) {
  test_buffer src(4, U8, {2}, {2}, {4});
  test_buffer dst(4, F32, {2}, {2}, {4});
  test_buffer idx(4, U32, {2}, {2}, {1});
  EXPECT_EQ(wyx_controller_softmax(nullptr, &dst.rec), 1u);
  EXPECT_EQ(wyx_controller_argmax(&src.rec, nullptr), 1u);
  android_log_capture::instance().clear();
  src.rec.desc.num_dims = 2;
  EXPECT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 1u);
  EXPECT_TRUE(android_log_capture::instance().contains("Softmax: dim descs are invalid"));
  EXPECT_EQ(wyx_controller_argmax(&src.rec, &idx.rec), 1u);
  // The dimension count has to be valid again before the memory is cut short, since both faults
  // return 1 and the status alone could not tell them apart.
  src.rec.desc.num_dims = 4;
  // One float too few for the last element; the index buffer below loses its last index in the
  // same way.
  dst.rec.mem.size -= 4;
  EXPECT_EQ(wyx_controller_softmax(&src.rec, &dst.rec), 1u);
  idx.rec.mem.size -= 4;
  EXPECT_EQ(wyx_controller_argmax(&src.rec, &idx.rec), 1u);
}

}  // namespace
