#ifndef NPU_LUT_TABLES_H
#define NPU_LUT_TABLES_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "targets/npu_lut_param.h"

// The built-in performance tables, one per hardware version: kernel choices
// made by the compiler's own search over the layers of common networks
// (tools/npu_lut_gen). No two rows of one table share a key.
extern "C" {
OZM_NN_EXPORT extern const npu_lut_param npu_lut_11[];
OZM_NN_EXPORT extern const uint32_t npu_lut_size_11;
OZM_NN_EXPORT extern const npu_lut_param npu_lut_20[];
OZM_NN_EXPORT extern const uint32_t npu_lut_size_20;
}

#endif
