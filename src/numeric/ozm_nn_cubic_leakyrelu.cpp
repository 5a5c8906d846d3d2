/*
 * Supplies the leaky rectifier and its input range, which speculate_input_range derives directly
 * from the output ends without using inverse_func.
 */
#include "numeric/ozm_nn_cubic_leakyrelu.h"

#include <cmath>

ozm_nn_cubic_leakyrelu::ozm_nn_cubic_leakyrelu(float alpha)
    : ozm_nn_cubic_base(OZM_NN_CUBIC_LEAKYRELU), alpha_(alpha) {}

uint32_t ozm_nn_cubic_leakyrelu::speculate_input_range(float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return 5;
    }
    // A positive slope keeps the function rising, so each output end has one input: alpha 0.25 and
    // an output minimum of -1 give -4. With a negative slope both sides rise away from 0, so the
    // output maximum fixes both input ends.
    if (alpha_ > 0.0f) {
        *min = output_min_ < 0.0f ? output_min_ / alpha_ : output_min_;
        *max = output_max_ < 0.0f ? output_max_ / alpha_ : output_max_;
    } else {
        *max = output_max_;
        *min = output_max_ / alpha_;
    }
    return 0;
}

float ozm_nn_cubic_leakyrelu::original_func(float x) const { return x > 0.0f ? x : alpha_ * x; }

float ozm_nn_cubic_leakyrelu::inverse_func(float y) { return y * 0.0f; }

uint32_t ozm_nn_cubic_leakyrelu::tweak_input_range(float, float*, float*) { return 0; }

bool ozm_nn_cubic_leakyrelu::cubicable(bool, float, float, float alpha) { return std::fabs(alpha) <= 1.0f; }
