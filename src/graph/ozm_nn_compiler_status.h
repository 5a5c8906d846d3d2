#ifndef OZM_NN_COMPILER_STATUS_H
#define OZM_NN_COMPILER_STATUS_H

#include <cstdint>

// The unsigned statuses every operation of the compiler, its stages,
// targets and passes returns. Steps that must all run OR their statuses;
// steps of a sequence that stops return the first nonzero one.
enum ozm_nn_compiler_status : uint32_t {
    OZM_NN_STATUS_OK = 0,
    OZM_NN_STATUS_FAILURE = 1,           // an object was not made, a step failed
    OZM_NN_STATUS_UNSUPPORTED = 2,       // invalid or unsupported property, operation or mode
    OZM_NN_STATUS_STREAM = 3,            // reading or writing a stream or file
    OZM_NN_STATUS_BAD_DATA = 4,          // wrong port direction or bad stored data
    OZM_NN_STATUS_INVALID_ARGUMENT = 5,  // missing object, null pointer, value out of range
    OZM_NN_STATUS_CUBIC_INPUT = 6,       // input a cubic approximation cannot take
    OZM_NN_STATUS_WRONG_STATE = 7,
    OZM_NN_STATUS_KERNEL = 8,            // a failed kernel search or section
    OZM_NN_STATUS_INPUTS_TOO_FAR = 9,    // element-wise inputs beyond one read channel's reach
};

// A kernel's or section's status (0, or a negative code) as a compiler
// status: any failure of theirs is a failed kernel search or section. Their
// negative codes never pass as compiler statuses, which are the codes above.
constexpr uint32_t ozm_nn_kernel_status(int status) {
    return status == 0 ? OZM_NN_STATUS_OK : OZM_NN_STATUS_KERNEL;
}

#endif
