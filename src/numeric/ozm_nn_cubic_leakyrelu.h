#ifndef OZM_NN_CUBIC_LEAKYRELU_H
#define OZM_NN_CUBIC_LEAKYRELU_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_cubic_base.h"

class OZM_NN_EXPORT ozm_nn_cubic_leakyrelu : public ozm_nn_cubic_base {
public:
    explicit ozm_nn_cubic_leakyrelu(float alpha);

    // Divides the negative ends of the output range by alpha. A zero alpha
    // gives an infinite bound, which generate then refuses with 6.
    uint32_t speculate_input_range(float* min, float* max) override;
    float original_func(float x) const override;
    float inverse_func(float y) override;

    // Leaves the range as it is.
    static uint32_t tweak_input_range(float step, float* min, float* max);
    // True when |alpha| <= 1; the other arguments are not used.
    static bool cubicable(bool is_signed, float min, float max, float alpha);

protected:
    float alpha_;
};

#endif
