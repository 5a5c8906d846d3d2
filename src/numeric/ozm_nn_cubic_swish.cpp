/*
 * Supplies swish and trims the input range that the base class derives from the hard-swish
 * quadratic, using values of swish itself.
 */
#include "numeric/ozm_nn_cubic_swish.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "numeric/ozm_nn_cubic_range.h"

namespace {

float swish(float x) { return x / (std::exp(-x) + 1.0f); }

}  // namespace

ozm_nn_cubic_swish::ozm_nn_cubic_swish() : ozm_nn_cubic_swish_base(OZM_NN_CUBIC_SWISH) {}

uint32_t ozm_nn_cubic_swish::speculate_input_range(float* min, float* max) {
    const uint32_t status = ozm_nn_cubic_swish_base::speculate_input_range(min, max);
    if (status == 0) {
        tweak_input_range(output_scale_, min, max);
    }
    return status;
}

float ozm_nn_cubic_swish::original_func(float x) const { return swish(x); }

uint32_t ozm_nn_cubic_swish::tweak_input_range(float step, float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return 5;
    }
    // Swish at -1 ... -19 rises toward 0 from below; the first whole input
    // whose value is within half a step of 0 bounds the range.
    float table[20];
    table[0] = -FLT_MAX;
    for (int i = 1; i < 20; ++i) {
        table[i] = swish(static_cast<float>(-i));
    }
    // The search needs the table ascending, which the -FLT_MAX entry at index 0 preserves. A step
    // of 0.1 looks for -0.05: swish(-4) is about -0.072 and swish(-5) about -0.033, so j = 5 and
    // the bound is -5. If no entry qualifies, j = 20 gives -20.
    const int j = static_cast<int>(std::lower_bound(table, table + 20, -step * 0.5f) - table);
    const float bound = j <= 1 ? 0.0f : static_cast<float>(-j);
    ozm_nn_cubic_range::raise(min, bound);
    ozm_nn_cubic_range::lower(max, FLT_MAX);
    return 0;
}
