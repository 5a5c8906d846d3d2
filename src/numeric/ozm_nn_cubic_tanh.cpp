/*
 * Supplies tanh, its clamped inverse and an input range cut off where the output is within half a
 * quantization step of -1 or 1.
 */
#include "numeric/ozm_nn_cubic_tanh.h"

#include <cfloat>
#include <cmath>

#include "numeric/ozm_nn_cubic_range.h"

namespace {

float atanh_of(float y) { return 0.5f * std::log((y + 1.0f) / (1.0f - y)); }

}  // namespace

ozm_nn_cubic_tanh::ozm_nn_cubic_tanh() : ozm_nn_cubic_base(OZM_NN_CUBIC_TANH) {}

uint32_t ozm_nn_cubic_tanh::speculate_input_range(float* min, float* max) {
    const uint32_t status = ozm_nn_cubic_base::speculate_input_range(min, max);
    if (status != 0) {
        return status;
    }
    return tweak_input_range(output_scale_, min, max);
}

float ozm_nn_cubic_tanh::original_func(float x) const {
    const float e = std::exp(x + x);
    return (e - 1.0f) / (e + 1.0f);
}

float ozm_nn_cubic_tanh::inverse_func(float y) {
    // Clamping keeps both the quotient and its logarithm finite, so saturated outputs map to about
    // -8.32 or 8.32. The negated test below sends NaN to the lower end.
    if (y >= 1.0f) {
        y = 1.0f - FLT_EPSILON;
    } else if (!(y > -1.0f)) {
        y = -(1.0f - FLT_EPSILON);
    }
    return atanh_of(y);
}

uint32_t ozm_nn_cubic_tanh::tweak_input_range(float step, float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return 5;
    }
    const float h = step * 0.5f;
    float lo = -FLT_MAX;
    float hi = FLT_MAX;
    // A step of 1/128 gives h = 1/256 and limits of about -3.12 and 3.12. For h of 1 or more, the
    // FLT_MAX limits stay and only infinite ends are cut.
    if (h < 1.0f) {
        hi = atanh_of(1.0f - h);
        lo = atanh_of(h + -1.0f);
    }
    ozm_nn_cubic_range::raise(min, lo);
    ozm_nn_cubic_range::lower(max, hi);
    return 0;
}
