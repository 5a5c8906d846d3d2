#ifndef OZM_NN_CUBIC_SWISH_H
#define OZM_NN_CUBIC_SWISH_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_cubic_swish_base.h"

class OZM_NN_EXPORT ozm_nn_cubic_swish : public ozm_nn_cubic_swish_base {
public:
    ozm_nn_cubic_swish();

    uint32_t speculate_input_range(float* min, float* max) override;
    float original_func(float x) const override;

    // Raises min to the first whole negative input where swish is within
    // half a step of 0; the maximum is left finite as it is.
    static uint32_t tweak_input_range(float step, float* min, float* max);
};

#endif
