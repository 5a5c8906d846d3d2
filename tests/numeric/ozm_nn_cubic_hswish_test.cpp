/*
 * Checks hard swish at its bends and minimum, and checks how its input range is cut where the
 * output would round to zero.
 */
#include "numeric/ozm_nn_cubic_hswish.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(ozm_nn_cubic_hswish, function) {
    ozm_nn_cubic_hswish h;
    EXPECT_EQ(h.get_func_type(), OZM_NN_CUBIC_HSWISH);
    const struct {
        float x, y;
    } cases[] = {{-4.0f, 0.0f}, {-3.0f, 0.0f}, {-1.5f, -0.375f}, {0.0f, 0.0f}, {1.0f, 4.0f / 6.0f}, {3.0f, 3.0f}, {10.0f, 10.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(h.original_func(c.x), c.y) << c.x;
    }
}

TEST(ozm_nn_cubic_hswish, tweak_raises_the_minimum_to_the_lower_root) {
    // The new minimum is the lower root of x * (x + 3) / 6 = -step / 2, so x = (-3 - sqrt(9 - 12 *
    // step)) / 2. Step 0.75 gives the double root -1.5; at 0.8 there is no real root and the
    // minimum becomes 0.
    const struct {
        float step, want_min;
    } cases[] = {{0.1f, -2.8964241f}, {0.75f, -1.5f}, {0.8f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        float min = -10.0f, max = 6.0f;
        EXPECT_EQ(ozm_nn_cubic_hswish::tweak_input_range(c.step, &min, &max), 0u);
        EXPECT_FLOAT_EQ(min, c.want_min);
        EXPECT_EQ(max, 6.0f);
    }
}

TEST(ozm_nn_cubic_hswish, speculation_runs_the_common_step_then_tweaks) {
    ozm_nn_cubic_hswish h;
    h.set_output_info(-0.375f, 6.0f, 0.1f, 0, 8, false);
    float min = 0, max = 0;
    EXPECT_EQ(h.speculate_input_range(&min, &max), 0u);
    EXPECT_FLOAT_EQ(min, -2.8964241f);
    EXPECT_EQ(max, 6.0f);
}

}  // namespace
