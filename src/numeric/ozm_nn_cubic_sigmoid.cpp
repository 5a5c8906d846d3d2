/*
 * Supplies the logistic function, its clamped inverse and an input range cut off where the output
 * is within half a quantization step of 0 or 1.
 */
#include "numeric/ozm_nn_cubic_sigmoid.h"

#include <cfloat>
#include <cmath>

#include "numeric/ozm_nn_cubic_range.h"

ozm_nn_cubic_sigmoid::ozm_nn_cubic_sigmoid() : ozm_nn_cubic_base(OZM_NN_CUBIC_SIGMOID) {}

uint32_t ozm_nn_cubic_sigmoid::speculate_input_range(float* min, float* max) {
    const uint32_t status = ozm_nn_cubic_base::speculate_input_range(min, max);
    if (status != 0) {
        return status;
    }
    return tweak_input_range(output_scale_, min, max);
}

float ozm_nn_cubic_sigmoid::original_func(float x) const { return 1.0f / (std::exp(-x) + 1.0f); }

float ozm_nn_cubic_sigmoid::inverse_func(float y) {
    if (y >= 1.0f) {
        y = 1.0f - FLT_EPSILON;
    } else if (!(y > 0.0f)) {
        // The negated test also sends NaN here, so the logarithm gets a positive, finite argument.
        y = FLT_EPSILON;
    }
    return std::log(y / (1.0f - y));
}

uint32_t ozm_nn_cubic_sigmoid::tweak_input_range(float step, float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return 5;
    }
    const float h = step * 0.5f;
    float t = FLT_MAX;
    // A step of 1/256 gives h = 1/512 and t = ln(511), about 6.24. From h = 0.5 up, t stays at
    // FLT_MAX and only infinite ends are cut.
    if (h < 0.5f) {
        t = std::log((1.0f - h) / h);
    }
    ozm_nn_cubic_range::raise(min, -t);
    ozm_nn_cubic_range::lower(max, t);
    return 0;
}
