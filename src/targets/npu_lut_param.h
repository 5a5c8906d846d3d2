#ifndef NPU_LUT_PARAM_H
#define NPU_LUT_PARAM_H

#include <cstddef>
#include <cstdint>

#include "kernels/npu_kernel_enums.h"
#include "kernels/npu_op_info.h"

// One stored kernel choice of a performance table: the layer, the kernel
// implementation that won it and that implementation's tiling value for
// every key (npu_param_unset where the key was not set). The byte layout is
// that of the stored rows, so rows are read and written as they are.
struct npu_lut_param {
    npu_op_info op_info;
    uint32_t implementation_id;  // 0xFFFFFFFF for kernel classes without one
    uint32_t values[npu_param_key_count];
};

static_assert(sizeof(npu_op_info) == 72, "layer description is 72 bytes");
static_assert(offsetof(npu_op_info, quant) == 64, "layer description layout");
static_assert(offsetof(npu_lut_param, implementation_id) == 72, "row layout");
static_assert(offsetof(npu_lut_param, values) == 76, "row layout");
static_assert(sizeof(npu_lut_param) == 144, "a row is 144 bytes");

#endif
