#ifndef NPU_HASH_VALUE_H
#define NPU_HASH_VALUE_H

#include <cstdint>
#include <vector>

#include "kernels/npu_op_info.h"

// What a performance table answers for a layer: the stored layer, the
// implementation that won it and its tiling values in key order.
struct npu_hash_value {
    npu_op_info op_info;
    uint32_t implementation_id = 0xFFFFFFFFu;
    std::vector<uint32_t> values;
};

#endif
