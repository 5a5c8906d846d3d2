#ifndef OZM_NN_TENSOR_GEOMETRY_H
#define OZM_NN_TENSOR_GEOMETRY_H

#include <cstdint>

class ozm_nn_tensor;

// The numbers that element access needs from a tensor's four-entry storage
// layout, computed once when an accessor or iterator binds the tensor.
// Entry k is the k-th layout entry, innermost first.
struct ozm_nn_tensor_geometry {
    static constexpr uint32_t entries = 4;
    // map[] value of a logical dimension without an entry of its own (the
    // batch of the depth-32 layout).
    static constexpr uint32_t no_entry = 4;
    static constexpr uint32_t depth_block = 32;

    enum class fit {
        ok,
        bad_layout,  // null tensor, not four entries, or entries that do not
                     // name batch, height, width and depth once each and are
                     // not the depth-32 layout
        no_data,
    };

    // Whether a tensor can be bound, without binding it.
    static fit check(const ozm_nn_tensor* tensor);

    // Fills the numbers from a tensor that check() accepted. value_bytes is
    // the size of the element type the caller reads it as; the stored
    // positions are counted so that none of them, read as that type, lies
    // past the storage's bytes.
    void bind(const ozm_nn_tensor& tensor, uint32_t value_bytes);

    uint32_t start[entries] = {};
    uint32_t extent[entries] = {};
    uint64_t end[entries] = {};     // start + size: first position past the valid ones
    uint64_t stride[entries] = {};  // element distance between neighbours along entry k
    uint32_t map[entries] = {};     // entry that stores batch, height, width, depth
    uint32_t total = 0;             // stored positions in the storage's bytes
    uint8_t* data = nullptr;        // the storage's data plus its byte offset
    bool depth32 = false;
    uint32_t depth_remainder = 0;   // depth-32 layout: depth mod 32
};

#endif
