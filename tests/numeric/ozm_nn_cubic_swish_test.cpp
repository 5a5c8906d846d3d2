/*
 * Covers the swish function, the tweak that raises a far negative minimum, and the speculation
 * that chains the common quadratic step with that tweak. The tweak may run only after the common
 * step succeeds, which the last test checks through an untouched minimum.
 */
#include "numeric/ozm_nn_cubic_swish.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace {

TEST(ozm_nn_cubic_swish, function) {
    ozm_nn_cubic_swish s;
    EXPECT_EQ(s.get_func_type(), OZM_NN_CUBIC_SWISH);
    EXPECT_EQ(s.original_func(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(s.original_func(-1.0f), -0.26894142f);
    EXPECT_FLOAT_EQ(s.original_func(2.0f), 1.7615942f);
}

TEST(ozm_nn_cubic_swish, tweak_raises_the_minimum_to_a_whole_input) {
    const float inf = std::numeric_limits<float>::infinity();
    // The minimum fits the point up to which swish stays within half a step of 0. For step 0.01,
    // swish(-8) is about -0.0027 and swish(-7) about -0.0064, past 0.005, so -8 is taken. At 0.6
    // even swish(-1) = -0.269 is within 0.3, giving 0; at 1e-8 the result stops at -20.
    const struct {
        float step;
        float want_min;
    } cases[] = {{0.01f, -8.0f}, {0.1f, -5.0f}, {0.5f, -2.0f}, {0.6f, 0.0f}, {1e-8f, -20.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        float min = -100.0f, max = inf;
        EXPECT_EQ(ozm_nn_cubic_swish::tweak_input_range(c.step, &min, &max), 0u);
        EXPECT_EQ(min, c.want_min);
        EXPECT_EQ(max, FLT_MAX);
    }
    float min = -1.0f, max = 3.0f;
    ozm_nn_cubic_swish::tweak_input_range(0.01f, &min, &max);
    EXPECT_EQ(min, -1.0f);
    EXPECT_EQ(max, 3.0f);
}

TEST(ozm_nn_cubic_swish, speculation_runs_the_common_step_then_tweaks) {
    ozm_nn_cubic_swish s;
    s.set_output_info(-0.2f, 2.0f, 0.01f, 0, 8, false);
    float min = 0, max = 0;
    EXPECT_EQ(s.speculate_input_range(&min, &max), 0u);
    // The common step alone would leave -FLT_MAX here; the tweak turns it into -8.
    EXPECT_EQ(min, -8.0f);
    EXPECT_FLOAT_EQ(max, 2.2749174f);

    s.set_output_info(-0.5f, -0.4f, 0.01f, 0, 8, false);
    min = 1.0f;
    // The failing step prints an error, which is captured to keep it out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.speculate_input_range(&min, &max), 5u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(min, 1.0f) << "no tweak after a failed common step";
}

}  // namespace
