#include "numeric/ozm_nn_cubic_hswish.h"

#include <algorithm>
#include <cfloat>

#include "numeric/ozm_nn_cubic_range.h"

ozm_nn_cubic_hswish::ozm_nn_cubic_hswish() : ozm_nn_cubic_swish_base(OZM_NN_CUBIC_HSWISH) {}

uint32_t ozm_nn_cubic_hswish::speculate_input_range(float* min, float* max) {
    const uint32_t status = ozm_nn_cubic_swish_base::speculate_input_range(min, max);
    if (status == 0) {
        tweak_input_range(output_scale_, min, max);
    }
    return status;
}

float ozm_nn_cubic_hswish::original_func(float x) const {
    return std::max(std::min(x + 3.0f, 6.0f), 0.0f) * x / 6.0f;
}

uint32_t ozm_nn_cubic_hswish::tweak_input_range(float step, float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return 5;
    }
    const float h = step * 0.5f;
    // The lower root of the quadratic at -h; beyond its minimum -0.375 the
    // whole negative side is within half a step of 0.
    const float bound = h > 0.375f ? 0.0f : root_below(-h);
    ozm_nn_cubic_range::raise(min, bound);
    ozm_nn_cubic_range::lower(max, FLT_MAX);
    return 0;
}
