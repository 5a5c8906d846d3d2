/*
 * Checks the scalar helpers for quantised arithmetic: rounding, conversion to int32, quantise,
 * requantise and dequantise, and the float maximum and minimum. Rounding and the two extrema are
 * held against std::round, std::fmax and std::fmin over listed or swept inputs, the others against
 * worked values.
 */
#include "numeric/ozm_nn_quant_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

TEST(quant_math, RoundMatchesHalfAwayFromZeroOnEveryKindOfFloat) {
    // 0.49999997 is the largest float below one half: adding 0.5 in float and truncating would
    // give 1. From 8388608 up floats have no fraction, and 2147483648 no longer fits int32.
    const float special[] = {0.5f,         -0.5f,        0.49999997f,  -0.49999997f, 1.5f,
                             2.5f,         -2.5f,        8388607.5f,   -8388607.5f,  8388608.0f,
                             16777217.0f,  2147483520.0f, 2147483648.0f, -2147483648.0f, 3e38f,
                             -3e38f,       1e-30f,       -1e-30f,      0.0f,         -0.0f};
    for (float x : special) {
        EXPECT_EQ(ozm_nn_round(x), std::round(x)) << x;
    }
    // A sweep through the exponents, on both sides of every half.
    for (uint32_t bits = 0x3E000000u; bits < 0x4F800000u; bits += 0x1F3u) {
        float x;
        std::memcpy(&x, &bits, sizeof(x));
        EXPECT_EQ(ozm_nn_round(x), std::round(x)) << x;
        EXPECT_EQ(ozm_nn_round(-x), std::round(-x)) << -x;
    }
    // NaN is unequal to itself, so it cannot go through the EXPECT_EQ table above.
    EXPECT_TRUE(std::isnan(ozm_nn_round(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(ozm_nn_round(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
}

TEST(quant_math, ToInt32SaturatesAndMapsNanToZero) {
    // 2147483520 is the largest float below 2^31; the next one, 2147483648, has to clamp.
    // Fractions are cut off, not rounded: -2.9 gives -2.
    const struct {
        float x;
        int32_t expected;
    } cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ozm_nn_to_int32(c.x), c.expected) << c.x;
    }
    EXPECT_EQ(ozm_nn_to_int32(-2147483648.5), INT32_MIN);
    EXPECT_EQ(ozm_nn_to_int32(std::nan("")), 0);
}

TEST(quant_math, QuantiseRoundsBeforeTheOffsetAndRequantiseMultipliesFirst) {
    // 1.25 / 0.5 = 2.5 rounds to 3. The offset is subtracted afterwards, so 0 with offset -128
    // gives 128, with no clamp to a signed byte.
    EXPECT_EQ(ozm_nn_quantise(1.25f, 0.5f, 0), 3);
    EXPECT_EQ(ozm_nn_quantise(-1.25f, 0.5f, 0), -3);
    EXPECT_EQ(ozm_nn_quantise(0.0f, 0.5f, -128), 128);
    EXPECT_EQ(ozm_nn_requantise(3, 2.0f, 0, 4.0f, 0), 2);    // 1.5 away from zero
    EXPECT_EQ(ozm_nn_requantise(-3, 2.0f, 0, 4.0f, 0), -2);
    EXPECT_EQ(ozm_nn_requantise(INT32_MAX, 1.0f, 1, 1.0f, 0), INT32_MIN);  // the sum wraps
    // (130 - 128) * 0.5 = 1: dequantising adds the offset that quantising subtracts.
    EXPECT_EQ(ozm_nn_dequantise(130, 0.5f, -128), 1.0f);
}

}  // namespace

namespace {

// Comparing bits tells 0.0 from -0.0 and lets equal NaNs match; float equality does neither.
uint32_t bits_of(float x) {
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(quant_math, MaxAndMinGiveTheLibrarysBitsForEveryPair) {
    // Both zeros, NaNs of both signs, infinities, the smallest subnormal and
    // normal, equal and neighbouring values: every ordered pair.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,  -0.0f, nan,     -nan,   inf,    -inf,     1e-45f, -1e-45f,
                            1.17549435e-38f, 3.4028235e38f, -3.4028235e38f, 0.02f,
                            0.020000001f, -0.02f, 1.0f, 1.0f};
    for (float a : values) {
        for (float b : values) {
            EXPECT_EQ(bits_of(ozm_nn_fmax(a, b)), bits_of(std::fmax(a, b))) << a << " " << b;
            EXPECT_EQ(bits_of(ozm_nn_fmin(a, b)), bits_of(std::fmin(a, b))) << a << " " << b;
        }
    }
}

}  // namespace
