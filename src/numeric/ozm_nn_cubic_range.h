#ifndef OZM_NN_CUBIC_RANGE_H
#define OZM_NN_CUBIC_RANGE_H

// Narrowing steps of the activations' input-range rules. A bound that is
// not a number compares false and leaves the value unchanged.
struct ozm_nn_cubic_range {
    static void raise(float* value, float bound) {
        if (*value < bound) {
            *value = bound;
        }
    }
    static void lower(float* value, float bound) {
        if (bound < *value) {
            *value = bound;
        }
    }
};

#endif
