#ifndef OZM_NN_CUBIC_TYPE_H
#define OZM_NN_CUBIC_TYPE_H

#include <cstdint>

// The activations the non-linear unit approximates by cubic segments.
enum ozm_nn_cubic_type : uint32_t {
    OZM_NN_CUBIC_SIGMOID = 0,
    OZM_NN_CUBIC_TANH = 1,
    OZM_NN_CUBIC_SWISH = 2,
    OZM_NN_CUBIC_HSWISH = 3,
    OZM_NN_CUBIC_LEAKYRELU = 4,
};

#endif
