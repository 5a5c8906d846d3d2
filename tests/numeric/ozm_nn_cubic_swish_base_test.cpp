/*
 * Exercises the range step shared by the swish variants, which maps output bounds back to inputs
 * through the hard-swish quadratic. It runs on an hswish object, and also confirms that the
 * generic per-value inverse is a constant 0.
 */
#include "numeric/ozm_nn_cubic_swish_base.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "numeric/ozm_nn_cubic_hswish.h"
#include "numeric/ozm_nn_cubic_swish.h"

namespace {

TEST(ozm_nn_cubic_swish_base, common_step_inverts_the_quadratic) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Solving x(x + 3) / 6 = y gives x = (-3 ± sqrt(9 + 24y)) / 2. For y = 2 the upper root is
    // 2.2749; y = -0.375 gives the double root -1.5; y = -0.4 leaves -0.6 under the root, so no
    // input exists.
    const struct {
        const char* name;
        float out_min, out_max;
        uint32_t status;
        float want_min, want_max;
    } cases[] = {
        {"negative minimum, maximum up to 3", -0.2f, 2.0f, 0, -FLT_MAX, 2.2749174f},
        {"whole negative side", -0.5f, 0.0f, 0, -3.0f, 0.0f},
        {"positive range reaching past 3", 1.0f, 5.0f, 0, 1.3722813f, 5.0f},
        {"range above 3 is its own inverse", 4.0f, 5.0f, 0, 4.0f, 5.0f},
        {"negative range", -2.0f, -0.375f, 0, -1.5f, -1.5f},
        {"below the quadratic's minimum", -0.5f, -0.4f, 5, 11.0f, 12.0f},
        {"maximum not a number", 0.0f, nan, 5, 11.0f, 12.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ozm_nn_cubic_hswish h;
        h.set_output_info(c.out_min, c.out_max, 0.01f, 0, 8, false);
        // Values that no successful case yields, so a failing call is seen to leave both outputs
        // alone.
        float min = 11.0f, max = 12.0f;
        testing::internal::CaptureStdout();
        // The qualified name bypasses virtual dispatch, so only the base step runs, without
        // anything hswish adds.
        EXPECT_EQ(h.ozm_nn_cubic_swish_base::speculate_input_range(&min, &max), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.status == 0 ? "" : "swish output quantization error.\n");
        EXPECT_FLOAT_EQ(min, c.want_min);
        EXPECT_FLOAT_EQ(max, c.want_max);
    }
}

TEST(ozm_nn_cubic_swish_base, inverse_is_zero) {
    ozm_nn_cubic_swish s;
    EXPECT_EQ(s.inverse_func(3.0f), 0.0f);
    EXPECT_EQ(s.inverse_func(-7.0f), 0.0f);
}

}  // namespace
