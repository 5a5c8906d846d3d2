#ifndef OZM_NN_CUBIC_SIGMOID_H
#define OZM_NN_CUBIC_SIGMOID_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_cubic_base.h"

class OZM_NN_EXPORT ozm_nn_cubic_sigmoid : public ozm_nn_cubic_base {
public:
    ozm_nn_cubic_sigmoid();

    // The inverse of the output range's ends, narrowed by tweak_input_range
    // with the output scale.
    uint32_t speculate_input_range(float* min, float* max) override;
    float original_func(float x) const override;
    // Ends of the open interval (0, 1) are pulled in by 2^-23.
    float inverse_func(float y) override;

    // Narrows [min, max] to where the sigmoid is still half a step away from
    // its limits 0 and 1.
    static uint32_t tweak_input_range(float step, float* min, float* max);
};

#endif
