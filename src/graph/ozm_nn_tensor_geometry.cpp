#include "graph/ozm_nn_tensor_geometry.h"

#include <algorithm>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_tensor.h"

namespace {

constexpr uint64_t kSaturated = ~uint64_t{0};

const ozm_nn_tensor_layout& depth32_layout() {
    static const ozm_nn_tensor_layout layout = {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH,
                                                OZM_NN_DIM_HEIGHT};
    return layout;
}

}  // namespace

ozm_nn_tensor_geometry::fit ozm_nn_tensor_geometry::check(const ozm_nn_tensor* tensor) {
    if (tensor == nullptr || tensor->storage().layout.size() != entries) {
        return fit::bad_layout;
    }
    const ozm_nn_tensor_layout layout = tensor->layout();
    if (layout != depth32_layout()) {
        // Every logical dimension needs exactly one entry, or an index
        // along it would have nowhere to go.
        bool seen[entries] = {};
        for (ozm_nn_tensor_shape_dim dim : layout) {
            if (dim >= entries || seen[dim]) {
                return fit::bad_layout;
            }
            seen[dim] = true;
        }
    }
    if (tensor->storage().data == nullptr) {
        return fit::no_data;
    }
    return fit::ok;
}

void ozm_nn_tensor_geometry::bind(const ozm_nn_tensor& tensor, uint32_t value_bytes) {
    const ozm_nn_data_storage& storage = tensor.storage();
    uint64_t stride_k = 1;
    for (uint32_t k = 0; k < entries; ++k) {
        const ozm_nn_layout_per_dim& e = storage.layout[k];
        start[k] = e.start;
        extent[k] = e.extent;
        end[k] = uint64_t{e.start} + e.size;
        stride[k] = stride_k;
        // Three u32 extents can pass 2^64; a stride that large is past every
        // stored position, so it saturates instead of wrapping.
        if (!ozm_nn_checked_size::mul(stride_k, e.extent, kSaturated, stride_k)) {
            stride_k = kSaturated;
        }
        map[k] = 0;
    }
    depth32 = tensor.layout() == depth32_layout();
    if (depth32) {
        // Depth lives in two entries (lane and block); element access
        // reads them through their own formulas, not through map[].
        map[0] = no_entry;
        map[1] = 3;
        map[2] = 1;
        map[3] = 2;
        const ozm_nn_tensor_shape& shape = tensor.shape();
        depth_remainder = shape.size() > 3 ? static_cast<uint32_t>(shape[3]) % depth_block : 0;
    } else {
        for (uint32_t k = 0; k < entries; ++k) {
            map[storage.layout[k].dim] = k;
        }
        depth_remainder = 0;
    }
    // Positions are counted in the tensor's element size as stored, and
    // never more than the bytes hold as the caller's element type.
    const uint32_t element = tensor.element_size();
    const uint32_t widest = std::max(element, value_bytes);
    total = widest == 0 || element == 0xFFFFFFFFu ? 0 : storage.size / widest;
    data = storage.data + storage.offset;
}
