#ifndef NPU_MEM_TENSOR_DESC_H
#define NPU_MEM_TENSOR_DESC_H

#include <cstdint>

#include "graph/ozm_nn_export.h"

// The tensor description a transfer carries (npu_mem_tensor_spec): the form
// of its data as it passes the memory nodes; the converters rewrite one part
// of it each.
struct OZM_NN_EXPORT npu_mem_tensor_spec {
    uint32_t bytes_per_value = 0;
    uint32_t shape_word = 0;
    uint64_t shape = 0;
    uint8_t compressed = 0;
    uint64_t compression = 0;

    // Not modelled: a diagnostic and 1.
    uint32_t get_total_size() const;
};

#endif
