#ifndef NPU_CUBIC_DESCRIPTOR_H
#define NPU_CUBIC_DESCRIPTOR_H

#include <cstdint>
#include <vector>

// The conditioning words and lookup tables of one cubic approximation as the
// kernel's activation record takes them. The table references point at the
// approximation's own byte vectors (null when a table is empty) and stay
// valid while that object lives; a later generate refills them in place.
struct npu_cubic_descriptor {
    uint32_t k;
    uint32_t in_mult;
    uint32_t in_offset;
    uint32_t m;
    uint32_t p;
    int32_t out_offset;
    const std::vector<uint8_t>* lut0;
    const std::vector<uint8_t>* lut1;
};

#endif
