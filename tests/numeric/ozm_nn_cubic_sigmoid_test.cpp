/*
 * Checks the exact sigmoid, its clamped inverse and the input range derived from an output range.
 * The combined call takes the bounds stored by set_output_info, inverts them and narrows the
 * result with the static tweak. Each step is pinned alone first, so a failure in the last test
 * alone points at how the steps are joined.
 */
#include "numeric/ozm_nn_cubic_sigmoid.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

struct range_case {
    const char* name;
    float step, min, max;
    float want_min, want_max;
};

TEST(ozm_nn_cubic_sigmoid, function_and_inverse) {
    ozm_nn_cubic_sigmoid s;
    EXPECT_EQ(s.get_func_type(), OZM_NN_CUBIC_SIGMOID);
    EXPECT_EQ(s.original_func(0.0f), 0.5f);
    EXPECT_EQ(s.original_func(2.0f), 1.0f / (std::exp(-2.0f) + 1.0f));
    // exp(200) does not fit a float, so the quotient has to drop to exactly 0 and not to NaN.
    EXPECT_EQ(s.original_func(-200.0f), 0.0f);
    EXPECT_EQ(s.inverse_func(0.5f), 0.0f);
    // The ends of (0, 1) are pulled in by 2^-23.
    const float top = std::log((1.0f - FLT_EPSILON) / FLT_EPSILON);
    EXPECT_NEAR(top, 15.942, 1e-3);
    EXPECT_EQ(s.inverse_func(1.0f), top);
    EXPECT_EQ(s.inverse_func(2.0f), top);
    EXPECT_EQ(s.inverse_func(0.0f), -top);
    EXPECT_EQ(s.inverse_func(std::numeric_limits<float>::quiet_NaN()), -top);
}

TEST(ozm_nn_cubic_sigmoid, tweak_clips_to_half_a_step_from_the_limits) {
    const float inf = std::numeric_limits<float>::infinity();
    // For step 1/256 the bound is ln((1 - 1/512) / (1/512)) = ln 511. At step 1 the same formula
    // gives ln 1 = 0, which would collapse the range to a point.
    const range_case cases[] = {
        {"step 1/256 clips to ln 511", 1.0f / 256, -100.0f, 100.0f, -6.2363696f, 6.2363696f},
        {"a narrower range is kept", 1.0f / 256, -1.0f, 2.0f, -1.0f, 2.0f},
        {"a step of 1 or more leaves finite bounds", 1.0f, -100.0f, 100.0f, -100.0f, 100.0f},
        {"and only pulls infinite ones in", 1.0f, -inf, inf, -FLT_MAX, FLT_MAX},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        float min = c.min, max = c.max;
        EXPECT_EQ(ozm_nn_cubic_sigmoid::tweak_input_range(c.step, &min, &max), 0u);
        EXPECT_FLOAT_EQ(min, c.want_min);
        EXPECT_FLOAT_EQ(max, c.want_max);
    }
}

TEST(ozm_nn_cubic_sigmoid, speculation_inverts_then_tweaks) {
    ozm_nn_cubic_sigmoid s;
    s.set_output_info(0.0f, 1.0f, 1.0f / 256, 0, 8, false);
    float min = 0, max = 0;
    EXPECT_EQ(s.speculate_input_range(&min, &max), 0u);
    EXPECT_FLOAT_EQ(min, -6.2363696f);
    EXPECT_FLOAT_EQ(max, 6.2363696f);

    // Half of this step puts the clip near 6.93, well outside ln 3 = 1.0986, so the inverted
    // bounds pass through unchanged.
    s.set_output_info(0.25f, 0.75f, 0.5f / 255, 0, 8, false);
    EXPECT_EQ(s.speculate_input_range(&min, &max), 0u);
    EXPECT_EQ(min, std::log(0.25f / 0.75f));
    EXPECT_EQ(max, std::log(0.75f / 0.25f));
}

}  // namespace
