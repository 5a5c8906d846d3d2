#ifndef CREF_CUBIC_DESCRIPTOR_H
#define CREF_CUBIC_DESCRIPTOR_H

#include <cstdint>
#include <vector>

// Same layout as npu_cubic_descriptor; p and out_offset are given in the
// reference form (see ozm_nn_cubic_base::get_cref_cubic_descriptor).
struct cref_cubic_descriptor {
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
