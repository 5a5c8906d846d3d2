#ifndef OZM_NN_CUBIC_SWISH_BASE_H
#define OZM_NN_CUBIC_SWISH_BASE_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_cubic_base.h"

// Shared by swish and hard swish: both are inverted through the quadratic
// y = x (x + 3) / 6 that hard swish follows on [-3, 3].
class OZM_NN_EXPORT ozm_nn_cubic_swish_base : public ozm_nn_cubic_base {
public:
    explicit ozm_nn_cubic_swish_base(ozm_nn_cubic_type type);

    // 0, or 5 ("swish output quantization error.") for an output maximum
    // below the quadratic's minimum -0.375 or not a number.
    uint32_t speculate_input_range(float* min, float* max) override;
    // Not invertible as a whole: 0 for every finite input.
    float inverse_func(float y) override;

protected:
    // The quadratic's upper and lower root for an output y.
    static float root_above(float y);
    static float root_below(float y);
};

#endif
