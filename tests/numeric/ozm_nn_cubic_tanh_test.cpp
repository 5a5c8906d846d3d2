/*
 * Checks tanh, its inverse clamped just inside (-1, 1), and the input range built from them.
 * Speculation inverts the stored output bounds, then clips them to where the curve comes within
 * half an output step of its limits. Without the clamp the inverse of ±1 would be infinite.
 */
#include "numeric/ozm_nn_cubic_tanh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

TEST(ozm_nn_cubic_tanh, function_and_inverse) {
    ozm_nn_cubic_tanh t;
    EXPECT_EQ(t.get_func_type(), OZM_NN_CUBIC_TANH);
    EXPECT_EQ(t.original_func(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(t.original_func(1.0f), 0.7615942f);
    EXPECT_EQ(t.original_func(-100.0f), -1.0f);
    // The distance to the limit is held at 2^-23, so the largest result is half of ln(2^24 - 1).
    const float top = 0.5f * std::log((2.0f - FLT_EPSILON) / FLT_EPSILON);
    EXPECT_NEAR(top, 8.3178, 1e-3);
    EXPECT_EQ(t.inverse_func(1.0f), top);
    EXPECT_EQ(t.inverse_func(-1.0f), -top);
    EXPECT_EQ(t.inverse_func(-5.0f), -top);
    EXPECT_EQ(t.inverse_func(std::numeric_limits<float>::quiet_NaN()), -top);
    EXPECT_FLOAT_EQ(t.inverse_func(0.7615942f), 1.0f);
}

TEST(ozm_nn_cubic_tanh, tweak_clips_to_half_a_step_from_the_limits) {
    // Step 2/256 has half step 1/256, and 0.5 * ln((2 - 1/256) / (1/256)) is half of ln 511. With
    // a step of 2 that expression becomes 0, so clipping would leave no range.
    const struct {
        const char* name;
        float step, min, max, want_min, want_max;
    } cases[] = {
        {"step 2/256 clips to half ln 511", 2.0f / 256, -10.0f, 10.0f, -3.1181848f, 3.1181848f},
        {"a narrower range is kept", 2.0f / 256, -1.0f, 0.5f, -1.0f, 0.5f},
        {"a step of 2 leaves the range", 2.0f, -10.0f, 10.0f, -10.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float min = c.min, max = c.max;
        EXPECT_EQ(ozm_nn_cubic_tanh::tweak_input_range(c.step, &min, &max), 0u);
        EXPECT_FLOAT_EQ(min, c.want_min);
        EXPECT_FLOAT_EQ(max, c.want_max);
    }
}

TEST(ozm_nn_cubic_tanh, speculation_inverts_then_tweaks) {
    ozm_nn_cubic_tanh t;
    t.set_output_info(-1.0f, 1.0f, 2.0f / 256, 0, 8, true);
    float min = 0, max = 0;
    // Inverting ±1 gives about ±8.318, which the tweak then narrows to ±3.118.
    EXPECT_EQ(t.speculate_input_range(&min, &max), 0u);
    EXPECT_FLOAT_EQ(min, -3.1181848f);
    EXPECT_FLOAT_EQ(max, 3.1181848f);
}

}  // namespace
