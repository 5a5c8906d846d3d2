/*
 * Pins the arithmetic of the quantization helpers: integer ranges by kind, scale and offset per
 * channel and per tensor, reduction of channels to one record, and the integer multiplier for an
 * accumulator. The convention throughout is real = (q + offset) * scale, so offsets are zero or
 * negative when an unsigned range has to reach below 0. Calls report through a status, through
 * output arguments and through log lines; many tests check all three, because some calls write
 * results even when they return an error, and others log but succeed.
 */
#include "numeric/ozm_nn_helper.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/numeric_test_support.h"

namespace {

using wyx_test::logged;

// Stands for a real bound that has not been set; with_scale uses it as its default.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets only kind and signedness. The other fields keep their defaults, among them the NaN minimum
// that shows a later test whether a range was written.
ozm_nn_quant record(ozm_nn_quant_type kind, bool is_signed) {
    ozm_nn_quant q;
    q.type = kind;
    q.is_signed = is_signed;
    return q;
}

// One input combination with the status and the integer range expected in the entry afterwards.
struct range_case {
    const char* what;
    ozm_nn_quant_type kind;
    bool is_signed;
    bool symmetric;
    uint32_t status;
    int64_t qmin;
    int64_t qmax;
};

TEST(helper_quant, SetQuantizedRangeFollowsKindAndSignedness) {
    const range_case cases[] = {
        {"TF8 signed", OZM_NN_QUANT_TF8, true, false, 0, -128, 127},
        {"TF8 unsigned", OZM_NN_QUANT_TF8_PER_CHAN, false, false, 0, 0, 255},
        {"TF8 symmetric", OZM_NN_QUANT_TF8_PER_CHAN, true, true, 0, -127, 127},
        {"TF16 symmetric drops the lowest value", OZM_NN_QUANT_TF16, true, true, 0, -32767, 32767},
        {"TF16 unsigned", OZM_NN_QUANT_TF16_PER_CHAN, false, false, 0, 0, 65535},
        {"TF32 signed", OZM_NN_QUANT_TF32, true, false, 0, -2147483648LL, 2147483647LL},
        {"TF32 symmetric", OZM_NN_QUANT_TF32_PER_CHAN, true, true, 0, -2147483647LL, 2147483647LL},
        {"TF32 unsigned", OZM_NN_QUANT_TF32, false, false, 0, 0, 4294967295LL},
        {"NONE keeps", OZM_NN_QUANT_NONE, true, false, 0, 7, 9},
        {"QMN8 keeps, unsupported", OZM_NN_QUANT_QMN8, true, false, 2, 7, 9},
        {"TF64 keeps, symmetric negates", OZM_NN_QUANT_TF64, true, true, 2, -9, 9},
        {"past the table", static_cast<ozm_nn_quant_type>(12), false, false, 2, 7, 9},
        {"symmetric unsigned still sets the range", OZM_NN_QUANT_TF8, false, true, 5, 0, 255},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_quant_tf entry;
        // No kind in the table sets 7 or 9, so finding them again means the entry was left alone.
        // TF64 sets nothing either, but its symmetric flag still replaces the minimum by the
        // negated maximum, giving -9 and 9.
        entry.qmin = 7;
        entry.qmax = 9;
        entry.scale = 0.25f;
        entry.offset = 3;
        // A status other than 0 does not mean an unchanged entry: symmetric with unsigned returns
        // 5 after the range 0..255 has been written.
        EXPECT_EQ(ozm_nn_helper::set_quantized_range(entry, c.kind, c.is_signed, c.symmetric),
                  c.status);
        EXPECT_EQ(entry.qmin, c.qmin);
        EXPECT_EQ(entry.qmax, c.qmax);
        // Scale and offset are not this helper's business and must survive it.
        EXPECT_EQ(entry.scale, 0.25f);
        EXPECT_EQ(entry.offset, 3);
    }
}

TEST(helper_quant, ReQuantizationDeltaOffsetDerivesTheRealRange) {
    // The real bounds follow from the integer range: (0 - 10) * 0.5 = -5 and (255 - 10) * 0.5 =
    // 122.5.
    ozm_nn_quant q = record(OZM_NN_QUANT_TF8, false);
    EXPECT_EQ(logged([&] { EXPECT_EQ(ozm_nn_helper::re_quantization_delta_offset(q, 0.5f, -10, false), 0u); }),
              "");
    EXPECT_EQ(q.qmin, 0);
    EXPECT_EQ(q.qmax, 255);
    EXPECT_EQ(q.min, -5.0f);
    EXPECT_EQ(q.max, 122.5f);

    // A symmetric request with a non-zero offset is logged but still succeeds. The range ±32767
    // shifts by 2 to -32765 and 32769.
    ozm_nn_quant s = record(OZM_NN_QUANT_TF16, true);
    EXPECT_EQ(logged([&] { EXPECT_EQ(ozm_nn_helper::re_quantization_delta_offset(s, 1.0f, 2, true), 0u); }),
              "Bad symetric quantization\n");
    EXPECT_EQ(s.qmin, -32767);
    EXPECT_EQ(s.min, -32765.0f);
    EXPECT_EQ(s.max, 32769.0f);

    // Symmetric and unsigned contradict each other, hence status 5, yet the real range is still
    // computed from 0..255.
    ozm_nn_quant u = record(OZM_NN_QUANT_TF8, false);
    EXPECT_EQ(ozm_nn_helper::re_quantization_delta_offset(u, 1.0f, 0, true), 5u);
    EXPECT_EQ(u.max, 255.0f);
}

TEST(helper_quant, PerChannelEntriesFollowTheRanges) {
    ozm_nn_quant q = record(OZM_NN_QUANT_TF8_PER_CHAN, false);
    // Three placements of zero: inside the range, at its lower end and at its upper end.
    q.per_channel_range = {{-1.0f, 1.0f}, {0.0f, 2.55f}, {-3.0f, 0.0f}};
    EXPECT_EQ(ozm_nn_helper::compute_per_channel_delta_offset(q, false), 0u);
    ASSERT_EQ(q.per_channel.size(), 3u);
    EXPECT_EQ(q.per_channel[0].qmax, 255);
    EXPECT_EQ(q.per_channel[0].scale, 2.0f / 255.0f);
    // -1 / (2 / 255) is -127.5, rounded to -128, so that real 0 lands exactly on code 128.
    EXPECT_EQ(q.per_channel[0].offset, -128);
    EXPECT_EQ(q.per_channel[1].scale, 2.55f / 255.0f);
    EXPECT_EQ(q.per_channel[1].offset, 0);
    // With 0 as the maximum, real 0 is code 255 and the offset takes the whole width of the range.
    EXPECT_EQ(q.per_channel[2].offset, -255);

    ozm_nn_quant s = record(OZM_NN_QUANT_TF8_PER_CHAN, true);
    s.per_channel_range = {{-1.0f, 1.0f}, {-0.5f, 2.0f}};
    // Five leftover entries against two ranges: the list has to shrink to one entry per range.
    s.per_channel.resize(5);
    EXPECT_EQ(ozm_nn_helper::compute_per_channel_delta_offset(s, true), 0u);
    ASSERT_EQ(s.per_channel.size(), 2u);
    for (const auto& entry : s.per_channel) {
        EXPECT_EQ(entry.qmin, -127);
        EXPECT_EQ(entry.qmax, 127);
        EXPECT_EQ(entry.offset, 0);
    }
    // The width 0.5 + 2.0 is spread over the 254 steps from -127 to 127.
    EXPECT_EQ(s.per_channel[1].scale, 2.5f / 254.0f);

    ozm_nn_quant none = record(OZM_NN_QUANT_TF8_PER_CHAN, true);
    none.per_channel.resize(2);
    EXPECT_EQ(ozm_nn_helper::compute_per_channel_delta_offset(none, false), 0u);
    // Without ranges the old entries are dropped, so no stale scale stays behind, and the call
    // still succeeds.
    EXPECT_TRUE(none.per_channel.empty());
}

TEST(helper_quant, GlobalQuantCoversEveryChannel) {
    ozm_nn_quant q = record(OZM_NN_QUANT_TF8, true);
    // The lowest minimum and the highest maximum come from different channels, so both have to be
    // searched across the whole list.
    q.per_channel_range = {{-1.0f, 2.0f}, {-3.0f, 1.0f}};
    EXPECT_EQ(ozm_nn_helper::compute_global_quant(q, false), 0u);
    EXPECT_EQ(q.min, -3.0f);
    EXPECT_EQ(q.max, 2.0f);
    EXPECT_EQ(q.qmin, -128);

    // Run again on the same record, the call starts from the channel ranges and not from its
    // earlier result. The symmetric form widens 2 to 3, the larger of the two magnitudes.
    EXPECT_EQ(ozm_nn_helper::compute_global_quant(q, true), 0u);
    EXPECT_EQ(q.min, -3.0f);
    EXPECT_EQ(q.max, 3.0f);
    EXPECT_EQ(q.qmin, -127);
    EXPECT_EQ(q.offset, 0);

    // All-negative channels: the maximum never drops below the smallest
    // normal float it starts from.
    ozm_nn_quant neg = record(OZM_NN_QUANT_TF8, true);
    neg.per_channel_range = {{-2.0f, -1.0f}};
    EXPECT_EQ(ozm_nn_helper::compute_global_quant(neg, false), 0u);
    EXPECT_EQ(neg.max, FLT_MIN);

    ozm_nn_quant empty = record(OZM_NN_QUANT_TF8, true);
    // A marker: when there are no channels to merge, the call must fail before it touches the
    // record.
    empty.min = 1.0f;
    EXPECT_EQ(ozm_nn_helper::compute_global_quant(empty, false), 5u);
    EXPECT_EQ(empty.min, 1.0f);
}

// Signed per-channel record with real ranges but no scales yet; the helper under test computes
// those itself.
ozm_nn_quant per_channel_weights(ozm_nn_quant_type kind, std::vector<std::pair<float, float>> ranges) {
    ozm_nn_quant q = record(kind, true);
    q.per_channel_range = std::move(ranges);
    return q;
}

// One reduction from per-channel to per-tensor, with the status, kind, range and log text it
// should leave behind.
struct reduce_case {
    const char* what;
    ozm_nn_quant_type kind;
    std::vector<std::pair<float, float>> ranges;
    bool force;
    uint32_t status;
    ozm_nn_quant_type out_kind;
    float bound;  // symmetric range of out, 0 when out's range is untouched
    const char* log;
};

TEST(helper_quant, ChannelToTensorQuantReducesByScaleAgreement) {
    // The channel scales decide. Widths 2 and 2.01 are close enough for one 8-bit scale; 2 and 3.5
    // are not and move to 16 bits unless forced. The merged range is symmetric around the largest
    // magnitude, so {-2, 1.5} gives ±2. For channels already at 16 bits no wider kind is offered,
    // and the unforced case fails with status 2.
    const reduce_case cases[] = {
        {"close scales give TF8", OZM_NN_QUANT_TF8_PER_CHAN, {{-1.0f, 1.0f}, {-1.005f, 1.005f}},
         false, 0, OZM_NN_QUANT_TF8, 1.005f, ""},
        {"far scales give TF16", OZM_NN_QUANT_TF8_PER_CHAN, {{-1.0f, 1.0f}, {-2.0f, 1.5f}}, false,
         0, OZM_NN_QUANT_TF16, 2.0f, ""},
        {"forced far scales give TF8", OZM_NN_QUANT_TF8_PER_CHAN, {{-1.0f, 1.0f}, {-2.0f, 1.5f}},
         true, 0, OZM_NN_QUANT_TF8, 2.0f,
         "Forcing per-tensor quantization, may result in accuracy loss.\n"},
        {"TF16 channels close", OZM_NN_QUANT_TF16_PER_CHAN, {{-1.0f, 1.0f}, {-1.0f, 1.0f}}, false,
         0, OZM_NN_QUANT_TF16, 1.0f, ""},
        {"TF16 channels far, unforced", OZM_NN_QUANT_TF16_PER_CHAN, {{-1.0f, 1.0f}, {-3.0f, 3.0f}},
         false, 2, OZM_NN_QUANT_TF16_PER_CHAN, 0.0f, ""},
        {"TF32 channels close keep their kind", OZM_NN_QUANT_TF32_PER_CHAN,
         {{-1.0f, 1.0f}, {-1.0f, 1.0f}}, false, 2, OZM_NN_QUANT_TF32_PER_CHAN, 1.0f,
         "Bad quantization: zero scale!\n"},
    };
    for (const reduce_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_quant in = per_channel_weights(c.kind, c.ranges);
        // Starts unsigned, so the signedness checked below must have been set by the call.
        ozm_nn_quant out = record(c.kind, false);
        uint32_t status = 0;
        EXPECT_EQ(logged([&] { status = ozm_nn_helper::channel_to_tensor_quant(in, out, c.force); }),
                  c.log);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.type, c.out_kind);
        EXPECT_TRUE(out.is_signed);
        EXPECT_TRUE(out.per_channel_range.empty());
        // The source changes as well: its per-channel entries are filled in, even when the
        // reduction then fails.
        EXPECT_EQ(in.per_channel.size(), c.ranges.size());
        if (c.bound != 0.0f) {
            EXPECT_EQ(out.min, -c.bound);
            EXPECT_EQ(out.max, c.bound);
            EXPECT_EQ(out.qmin, -out.qmax);
        } else {
            // The default minimum is still there, so the failed reduction stopped before computing
            // a range.
            EXPECT_TRUE(std::isnan(out.min));
        }
    }
}

TEST(helper_quant, ChannelToTensorQuantInPlaceAndWithoutRanges) {
    ozm_nn_quant q = per_channel_weights(OZM_NN_QUANT_TF8_PER_CHAN, {{-1.0f, 1.0f}});
    // Source and destination are the same object, so the channel ranges have to be used before
    // they are cleared. The computed entries remain.
    EXPECT_EQ(ozm_nn_helper::channel_to_tensor_quant(q, q, false), 0u);
    EXPECT_EQ(q.type, OZM_NN_QUANT_TF8);
    EXPECT_EQ(q.qmin, -127);
    EXPECT_TRUE(q.per_channel_range.empty());
    EXPECT_EQ(q.per_channel.size(), 1u);

    // With nothing to reduce, the destination keeps both its kind and its signedness.
    ozm_nn_quant in = record(OZM_NN_QUANT_TF8_PER_CHAN, true);
    ozm_nn_quant out = record(OZM_NN_QUANT_NONE, false);
    EXPECT_EQ(ozm_nn_helper::channel_to_tensor_quant(in, out, true), 5u);
    EXPECT_EQ(out.type, OZM_NN_QUANT_NONE);
    EXPECT_FALSE(out.is_signed);
}

// The range is optional because some cases depend on it being unset.
ozm_nn_quant with_scale(ozm_nn_quant_type kind, float scale, float min = kNaN, float max = kNaN) {
    ozm_nn_quant q = record(kind, true);
    q.scale = scale;
    q.min = min;
    q.max = max;
    return q;
}

struct mpk_case {
    const char* what;
    ozm_nn_quant acc;
    ozm_nn_quant out;
    uint32_t status;
    // Together they approximate the ratio of the scales: the accumulator is shifted right by k,
    // multiplied by m and shifted right by p, so acc / out is about m * 2^k / 2^p.
    int m, p, k;
    const char* log;
};

TEST(helper_quant, CalculateMpkHoldsOnTheWorkedExamples) {
    // In the first row the ratio is 0.128, and 0.128 * 2^14 = 2097.15 gives m = 2097. With p = 15
    // it would be 4194, the very same fraction, so the smaller p wins. A ratio of 3 is exact as 6
    // / 2.
    const mpk_case cases[] = {
        {"equal errors resolve to the smaller p", with_scale(OZM_NN_QUANT_TF32, 0.001f),
         with_scale(OZM_NN_QUANT_TF8, 1.0f / 128.0f, -1.0f, 1.0f), 0, 2097, 14, 0, ""},
        {"wide accumulator is shifted", with_scale(OZM_NN_QUANT_TF32, 1e-6f),
         with_scale(OZM_NN_QUANT_TF8, 12.0f / 255.0f, -6.0f, 6.0f), 0, 89, 14, 8, ""},
        {"ratio three", with_scale(OZM_NN_QUANT_TF32, 3.0f),
         with_scale(OZM_NN_QUANT_TF8, 1.0f, 0.0f, 1.0f), 0, 6, 1, 0, ""},
        {"16-bit accumulator never shifts", with_scale(OZM_NN_QUANT_TF16, 1e-9f),
         with_scale(OZM_NN_QUANT_TF8, 1.0f, -100.0f, 100.0f), 0, 0, 1, 0, ""},
        {"overflowing accumulator warns", with_scale(OZM_NN_QUANT_TF32, 1e-9f),
         with_scale(OZM_NN_QUANT_TF8, 1.0f, -100.0f, 100.0f), 0, 137, 15, 22,
         "warning: overflow in accumulator detected\n"},
    };
    // The shift brings the accumulator into 16 bits. In the second row 6 / 1e-6 is 6000000;
    // divided by 2^7 it is 46875, still above 32767, and by 2^8 it is 23437, so k = 8. In the last
    // row 100 / 1e-9 is 1e11, beyond 32 bits, which explains the warning while the status stays 0.
    for (const mpk_case& c : cases) {
        SCOPED_TRACE(c.what);
        int m = -1, p = -1, k = -1;
        uint32_t status = 0;
        EXPECT_EQ(logged([&] { status = ozm_nn_helper::calculate_mpk(c.acc, c.out, m, p, k); }),
                  c.log);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(k, c.k);
    }
}

TEST(helper_quant, CalculateMpkRefusesScalesThatCannotDivide) {
    // Pairs of accumulator and output scale. Zero, NaN and infinity are refused up front, since
    // the quotient would be useless or would not convert to an integer.
    const std::pair<float, float> scales[] = {
        {0.001f, 0.0f}, {0.0f, 0.5f}, {kNaN, 0.5f}, {0.001f, kNaN},
        {std::numeric_limits<float>::infinity(), 0.5f},
    };
    for (const auto& s : scales) {
        SCOPED_TRACE(testing::Message() << s.first << " / " << s.second);
        int m = -1, p = -1, k = -1;
        EXPECT_EQ(ozm_nn_helper::calculate_mpk(with_scale(OZM_NN_QUANT_TF32, s.first),
                                               with_scale(OZM_NN_QUANT_TF8, s.second, -1.0f, 1.0f),
                                               m, p, k),
                  5u);
        // The outputs keep their old values on refusal, so a caller must check the status before
        // using them.
        EXPECT_EQ(m, -1);
        EXPECT_EQ(p, -1);
        EXPECT_EQ(k, -1);
    }
    int m = -1, p = -1, k = -1;
    // Both scales are usable here, but the output has no real range, and the shift k cannot be
    // chosen without it.
    EXPECT_EQ(ozm_nn_helper::calculate_mpk(with_scale(OZM_NN_QUANT_TF32, 0.001f),
                                           with_scale(OZM_NN_QUANT_TF8, 0.5f), m, p, k),
              5u);
}

TEST(helper_quant, FloatToTfQuantClampsToTheUnsignedRange) {
    // Scale 2 / 255 and offset -128, so real 0 is stored as 128 and values outside [-1, 1] stop at
    // 0 or 255.
    ozm_nn_quant q8(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    uint8_t b = 7;
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q8, 0.0f, b), 0u);
    EXPECT_EQ(b, 128);
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q8, -5.0f, b), 0u);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q8, 5.0f, b), 0u);
    EXPECT_EQ(b, 255);
    // NaN compares false with both bounds, so it needs a defined result: the lowest code.
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q8, kNaN, b), 0u);
    EXPECT_EQ(b, 0);

    // This range makes the scale exactly 1, so 2.5 tests the rounding alone: a half goes up to 3.
    ozm_nn_quant q16(OZM_NN_QUANT_TF16, 0.0f, 65535.0f, false, false);
    uint16_t h = 7;
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q16, 2.5f, h), 0u);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q16, 1e9f, h), 0u);
    EXPECT_EQ(h, 65535);
    // The width of the output argument must match the record's kind. A mismatch returns 2 and
    // still writes 0 to the output.
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q16, 1.0f, b), 2u);
    EXPECT_EQ(b, 0);
    b = 9;
    EXPECT_EQ(ozm_nn_helper::float_to_tf_quant(q8, 1.0f, h), 2u);
    EXPECT_EQ(h, 0);
}

TEST(helper_quant, CompletenessAndSameRange) {
    ozm_nn_quant complete(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    ozm_nn_quant unset = record(OZM_NN_QUANT_TF8, false);
    ozm_nn_quant no_range = complete;
    // An empty integer range makes the record incomplete even though its real range is set.
    no_range.qmin = 0;
    no_range.qmax = 0;
    ozm_nn_quant per_channel = record(OZM_NN_QUANT_TF16_PER_CHAN, false);
    EXPECT_TRUE(ozm_nn_helper::is_quant_complete(complete));
    EXPECT_FALSE(ozm_nn_helper::is_quant_complete(unset));
    EXPECT_FALSE(ozm_nn_helper::is_quant_complete(no_range));
    EXPECT_FALSE(ozm_nn_helper::is_quant_complete(per_channel));
    // For a per-channel kind the channel ranges alone decide; the record's own bounds may stay
    // unset.
    per_channel.per_channel_range = {{0.0f, 1.0f}};
    EXPECT_TRUE(ozm_nn_helper::is_quant_complete(per_channel));
    // Kinds outside the TF family have nothing to fill in, so a bare record already counts as
    // complete.
    EXPECT_TRUE(ozm_nn_helper::is_quant_complete(record(OZM_NN_QUANT_QMN8, false)));
    EXPECT_TRUE(ozm_nn_helper::is_quant_complete(record(OZM_NN_QUANT_NONE, false)));

    ozm_nn_quant close = complete;
    close.max += 1e-8f;
    // The kind takes no part in the comparison: 8-bit and 16-bit records over the same real range
    // are equal.
    close.type = OZM_NN_QUANT_TF16;
    EXPECT_TRUE(ozm_nn_helper::is_same_range(complete, close));
    close.min = -1.5f;
    EXPECT_FALSE(ozm_nn_helper::is_same_range(complete, close));
    // Two unset ranges count as the same. A plain comparison would say otherwise, since NaN never
    // equals NaN.
    EXPECT_TRUE(ozm_nn_helper::is_same_range(unset, record(OZM_NN_QUANT_TF16, false)));
    EXPECT_FALSE(ozm_nn_helper::is_same_range(unset, complete));
    // Equal bounds with different signedness are not the same range.
    ozm_nn_quant other_sign = complete;
    other_sign.is_signed = true;
    EXPECT_FALSE(ozm_nn_helper::is_same_range(complete, other_sign));
}

TEST(helper_quant, QuantDeltaAndType) {
    // Width 2.55 over 255 steps gives a scale near 0.01. The kind passed to the call, not the
    // tensor's own, picks the number of steps.
    ozm_nn_quant q(OZM_NN_QUANT_TF8, 0.0f, 2.55f, false, false);
    ozm_nn_tensor_base t("t", OZM_NN_DATA_UINT8, {1, 1, 1, 1}, q);
    double delta = -1.0;
    EXPECT_EQ(ozm_nn_helper::get_quant_delta(t, delta, OZM_NN_QUANT_TF8), 0u);
    EXPECT_EQ(delta, static_cast<double>(2.55f / 255.0f));
    // The same width over 65535 steps. The expected value is narrowed to float first, because the
    // comparison is exact.
    EXPECT_EQ(ozm_nn_helper::get_quant_delta(t, delta, OZM_NN_QUANT_TF16_PER_CHAN), 0u);
    EXPECT_EQ(delta, static_cast<double>(static_cast<float>(2.55 / 65535.0)));
    // Passing NONE asks for the scale already stored in the record.
    EXPECT_EQ(ozm_nn_helper::get_quant_delta(t, delta, OZM_NN_QUANT_NONE), 0u);
    EXPECT_EQ(delta, static_cast<double>(t.quantization().scale));
    // 2.55 over 2^32 - 1 steps is about 5.9e-10, small enough to be logged as zero although the
    // call returns 0.
    EXPECT_EQ(logged([&] {
                  EXPECT_EQ(ozm_nn_helper::get_quant_delta(t, delta, OZM_NN_QUANT_TF32), 0u);
              }),
              "Bad quantization: zero scale!\n");

    t.quantization().type = OZM_NN_QUANT_QMN8;
    // Reset, so the last check shows that both refused calls left the output alone.
    delta = -1.0;
    EXPECT_EQ(ozm_nn_helper::get_quant_delta(t, delta, OZM_NN_QUANT_NONE), 2u);
    EXPECT_EQ(ozm_nn_helper::get_quant_delta(t, delta, OZM_NN_QUANT_TF64), 2u);
    EXPECT_EQ(delta, -1.0);

    EXPECT_EQ(ozm_nn_helper::get_quant_type(OZM_NN_DATA_UINT8), OZM_NN_QUANT_TF8);
    EXPECT_EQ(ozm_nn_helper::get_quant_type(OZM_NN_DATA_UINT16), OZM_NN_QUANT_TF16);
    // Only the unsigned types checked above map to a TF kind; a signed 8-bit tensor gives NONE,
    // the same as float.
    EXPECT_EQ(ozm_nn_helper::get_quant_type(OZM_NN_DATA_INT8), OZM_NN_QUANT_NONE);
    EXPECT_EQ(ozm_nn_helper::get_quant_type(OZM_NN_DATA_FLOAT32), OZM_NN_QUANT_NONE);
}

// A record and whether checking it should produce the log message.
struct valid_case {
    const char* what;
    ozm_nn_quant q;
    bool warns;
};

// The number of entries is independent of the number of ranges, so either list can be left empty.
ozm_nn_quant with_channels(ozm_nn_quant_type kind, std::vector<std::pair<float, float>> ranges,
                           size_t entries) {
    ozm_nn_quant q = record(kind, true);
    q.per_channel_range = std::move(ranges);
    q.per_channel.resize(entries);
    return q;
}

TEST(helper_quant, IsValidQuantOnlyWarns) {
    ozm_nn_quant no_range(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    // Clears the integer range but keeps real bounds and scale, so this is the only thing wrong
    // with the record.
    no_range.qmin = no_range.qmax = 0;
    // A per-channel record passes silently if it has entries, even without ranges. It is reported
    // when both lists are empty or when one channel has zero width, as {2, 2} does.
    const valid_case cases[] = {
        {"complete TF8", ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false), false},
        {"NONE", record(OZM_NN_QUANT_NONE, true), false},
        {"TF8 without range", no_range, true},
        {"TF16 unset", record(OZM_NN_QUANT_TF16, true), true},
        {"empty real range", ozm_nn_quant(OZM_NN_QUANT_TF8, 1.0f, 1.0f, false, false), true},
        {"QMN16", record(OZM_NN_QUANT_QMN16, true), true},
        {"TF64", record(OZM_NN_QUANT_TF64, true), true},
        {"per-channel with entries only", with_channels(OZM_NN_QUANT_TF8_PER_CHAN, {}, 2), false},
        {"per-channel empty", with_channels(OZM_NN_QUANT_TF8_PER_CHAN, {}, 0), true},
        {"per-channel flat channel", with_channels(OZM_NN_QUANT_TF16_PER_CHAN, {{0.0f, 1.0f}, {2.0f, 2.0f}}, 0), true},
    };
    for (const valid_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_tensor_base t("t", OZM_NN_DATA_UINT8, {1, 1, 1, 1}, c.q);
        // The message names the tensor by id, so the id has to be known for the text comparison.
        t.set_id(42);
        // Seeded with a value other than 0, because the status is 0 in the warning cases too and
        // must be seen to be written. Only the log tells the two outcomes apart.
        uint32_t status = 7;
        const std::string out = logged([&] { status = ozm_nn_helper::is_valid_quant(t); });
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(out, c.warns ? "Check quantization on tensor with ID : 42\n" : "");
    }
}

}  // namespace
