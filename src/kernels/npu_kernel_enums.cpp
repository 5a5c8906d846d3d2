#include "kernels/npu_kernel_enums.h"

const char* const npu_data_type_names[npu_data_type_count] = {
    "input",
    "weight",
    "bias",
    "coeff",
    "output",
    "input2",
};
