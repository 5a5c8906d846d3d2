#ifndef OZM_NN_DATA_STORAGE_H
#define OZM_NN_DATA_STORAGE_H

#include <cstdint>
#include <vector>

// One stored dimension. A valid element of logical index i along it sits at
// position start + i; extent counts the positions allocated, padding
// included.
struct ozm_nn_layout_per_dim {
    uint32_t dim;
    uint32_t start;
    uint32_t size;
    uint32_t extent;
};

// Innermost (fastest-varying) entry first: position (p0, p1, p2, p3) is the
// element offset p0 + e0*p1 + e0*e1*p2 + e0*e1*e2*p3.
typedef std::vector<ozm_nn_layout_per_dim> ozm_nn_data_layout;

struct ozm_nn_data_storage {
    uint32_t kind = 0;         // 0 when numeric support allocated the data
    uint8_t* data = nullptr;   // when the tensor owns it: from ozm_nn_storage_memory
                               // or array new, given back through
                               // ozm_nn_storage_memory::release
    uint32_t offset = 0;       // byte offset of the first element in data
    uint32_t size = 0;         // byte size from offset on
    ozm_nn_data_layout layout;
};

#endif
