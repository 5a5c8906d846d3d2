#ifndef OZM_NN_CUBIC_HSWISH_H
#define OZM_NN_CUBIC_HSWISH_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_cubic_swish_base.h"

class OZM_NN_EXPORT ozm_nn_cubic_hswish : public ozm_nn_cubic_swish_base {
public:
    ozm_nn_cubic_hswish();

    uint32_t speculate_input_range(float* min, float* max) override;
    float original_func(float x) const override;

    // Raises min to where hard swish is within half a step of 0.
    static uint32_t tweak_input_range(float step, float* min, float* max);
};

#endif
