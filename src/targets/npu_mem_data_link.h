#ifndef NPU_MEM_DATA_LINK_H
#define NPU_MEM_DATA_LINK_H

#include <cstdint>

// A connection between two memory nodes; the rate converter reads its three
// rate words.
struct npu_mem_data_link {
    uint32_t r1 = 0;
    uint32_t r2 = 0;
    uint32_t r3 = 0;
};

#endif
