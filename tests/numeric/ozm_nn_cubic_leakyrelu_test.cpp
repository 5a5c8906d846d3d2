/*
 * Checks leaky ReLU's values, the input range it derives from an output range by undoing the slope
 * on the negative side, and which slopes it accepts for a cubic table.
 */
#include "numeric/ozm_nn_cubic_leakyrelu.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ozm_nn_cubic_leakyrelu, function_and_inverse) {
    ozm_nn_cubic_leakyrelu l(0.1f);
    EXPECT_EQ(l.get_func_type(), OZM_NN_CUBIC_LEAKYRELU);
    EXPECT_EQ(l.original_func(3.0f), 3.0f);
    EXPECT_EQ(l.original_func(-2.0f), 0.1f * -2.0f);
    EXPECT_EQ(l.original_func(0.0f), 0.0f);
    EXPECT_EQ(l.inverse_func(5.0f), 0.0f);
}

TEST(ozm_nn_cubic_leakyrelu, speculation_divides_negative_ends_by_alpha) {
    // A positive end passes through unchanged, while a negative one is divided by alpha: -0.5 /
    // 0.1 = -5. With alpha -0.5 negative inputs also give positive outputs, so output 2 is reached
    // at both 2 and 2 / -0.5 = -4.
    const struct {
        const char* name;
        float alpha, out_min, out_max, want_min, want_max;
    } cases[] = {
        {"positive alpha", 0.1f, -0.5f, 6.0f, -5.0f, 6.0f},
        {"positive alpha, positive range", 0.1f, 0.5f, 6.0f, 0.5f, 6.0f},
        {"positive alpha, negative range", 0.5f, -2.0f, -1.0f, -4.0f, -2.0f},
        {"negative alpha", -0.5f, 0.0f, 2.0f, -4.0f, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ozm_nn_cubic_leakyrelu l(c.alpha);
        l.set_output_info(c.out_min, c.out_max, 0.01f, 0, 8, false);
        float min = 0, max = 0;
        EXPECT_EQ(l.speculate_input_range(&min, &max), 0u);
        EXPECT_EQ(min, c.want_min);
        EXPECT_EQ(max, c.want_max);
    }
}

TEST(ozm_nn_cubic_leakyrelu, range_rule_and_cubicable) {
    float min = -7.0f, max = 9.0f;
    EXPECT_EQ(ozm_nn_cubic_leakyrelu::tweak_input_range(0.01f, &min, &max), 0u);
    EXPECT_EQ(min, -7.0f);
    EXPECT_EQ(max, 9.0f);
    EXPECT_TRUE(ozm_nn_cubic_leakyrelu::cubicable(true, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(ozm_nn_cubic_leakyrelu::cubicable(false, 0.0f, 0.0f, -1.0f));
    EXPECT_FALSE(ozm_nn_cubic_leakyrelu::cubicable(true, 0.0f, 0.0f, -1.5f));
    // NaN has to be refused explicitly or by a comparison that must hold, since a check for a
    // magnitude above 1 is false for NaN.
    EXPECT_FALSE(ozm_nn_cubic_leakyrelu::cubicable(true, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()));
}

}  // namespace
