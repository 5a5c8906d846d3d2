#ifndef OZM_NN_CUBIC_TANH_H
#define OZM_NN_CUBIC_TANH_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_cubic_base.h"

class OZM_NN_EXPORT ozm_nn_cubic_tanh : public ozm_nn_cubic_base {
public:
    ozm_nn_cubic_tanh();

    uint32_t speculate_input_range(float* min, float* max) override;
    float original_func(float x) const override;
    // Ends of the open interval (-1, 1) are pulled in by 2^-23.
    float inverse_func(float y) override;

    // Narrows [min, max] to where tanh is still half a step away from its
    // limits -1 and 1.
    static uint32_t tweak_input_range(float step, float* min, float* max);
};

#endif
