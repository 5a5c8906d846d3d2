/*
 * Turns an output range into an input range through the roots of the hard-swish quadratic; an open
 * lower end is reported as -FLT_MAX for the derived classes to raise.
 */
#include "numeric/ozm_nn_cubic_swish_base.h"

#include <cfloat>
#include <cmath>

#include "graph/ozm_nn_logging.h"

ozm_nn_cubic_swish_base::ozm_nn_cubic_swish_base(ozm_nn_cubic_type type) : ozm_nn_cubic_base(type) {}

// Solves x * x + 3x - 6y = 0. For y = 3, q is 2 and the root is (1.5 - 0.5) * 3 = 3; below y =
// -0.375 the square root has no real value.
float ozm_nn_cubic_swish_base::root_above(float y) {
    const float q = (y + y) / 3.0f;
    return static_cast<float>((std::sqrt(static_cast<double>(q) + 0.25) - 0.5) * 3.0);
}

float ozm_nn_cubic_swish_base::root_below(float y) {
    const float q = (y + y) / 3.0f;
    return static_cast<float>((-0.5 - std::sqrt(static_cast<double>(q) + 0.25)) * 3.0);
}

uint32_t ozm_nn_cubic_swish_base::speculate_input_range(float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return 5;
    }
    const float lo = output_min_;
    const float hi = output_max_;
    // Above 3 hard swish equals its input, so the output end is used unchanged.
    if (hi > 3.0f) {
        *max = hi;
        *min = lo > 3.0f ? lo : (lo > 0.0f ? root_above(lo) : -FLT_MAX);
    } else if (hi > 0.0f) {
        *max = root_above(hi);
        *min = lo > 0.0f ? root_above(lo) : -FLT_MAX;
    } else if (hi >= -0.375f) {
        *min = root_below(hi);
        *max = root_above(hi);
    } else {
        ozm_nn_logging::error("swish output quantization error.");
        return 5;
    }
    return 0;
}

float ozm_nn_cubic_swish_base::inverse_func(float y) { return y * 0.0f; }
