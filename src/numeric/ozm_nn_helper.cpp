/*
 * Forwards the quantisation arithmetic and the dump routines to the graph model's own classes, and
 * gives a tensor fresh storage. The forwarders hold no logic, so a change in behaviour belongs in
 * the classes they call. The allocation first checks the tensor and works out layout and byte size
 * in locals, then obtains the buffer, and only then touches the tensor's storage, so each failing
 * return leaves the tensor as it was.
 */
#include "numeric/ozm_nn_helper.h"

#include <ostream>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_dump.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_tensor.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalid = 5;

}  // namespace

uint32_t ozm_nn_helper::re_quantization(ozm_nn_quant& q, float min, float max, bool symmetric) {
    return ozm_nn_quant::re_quantization(q, min, max, symmetric);
}

int32_t ozm_nn_helper::quant_offset(float min, float max, int64_t qmin, int64_t qmax, float scale) {
    return ozm_nn_quant::quant_offset(min, max, qmin, qmax, scale);
}

std::ostream& ozm_nn_helper::dump_tensor_layout(const std::vector<ozm_nn_layout_per_dim>& layout,
                                                std::ostream& os, unsigned long field_offset) {
    return ozm_nn_dump::dump_tensor_layout(layout, os, field_offset);
}

template <typename T>
std::ostream& ozm_nn_helper::dump_vector(const std::vector<T>& values, std::ostream& os) {
    return ozm_nn_dump::dump_vector(values, os);
}

// The template's body is visible only in this source, so callers elsewhere can link only against
// the element types instantiated here; a further type needs its own line.
template std::ostream& ozm_nn_helper::dump_vector<int>(const std::vector<int>&, std::ostream&);
template std::ostream& ozm_nn_helper::dump_vector<unsigned int>(const std::vector<unsigned int>&,
                                                                std::ostream&);
template std::ostream& ozm_nn_helper::dump_vector<float>(const std::vector<float>&, std::ostream&);

uint32_t ozm_nn_helper::alloc_tensor(ozm_nn_tensor& t,
                                     const std::vector<ozm_nn_tensor_shape_dim>& order) {
    ozm_nn_data_storage& storage = t.storage();
    // Foreign data is refused because the old buffer is released below; a tensor without data
    // passes whatever its ownership flag says.
    if (storage.data != nullptr && !t.data_ownership()) {
        return kInvalid;
    }
    const ozm_nn_tensor_shape& shape = t.shape();
    if (shape.size() != 4) {
        return kInvalid;
    }
    // A dimension outside the shape counts as size 0 instead of reading past its end.
    auto dim_size = [&shape](uint32_t dim) -> int64_t {
        return dim < shape.size() ? shape[dim] : 0;
    };
    ozm_nn_data_layout layout;
    // Depth appears twice: innermost as the position within a tile of 32, then as the index of the
    // tile.
    static const std::vector<ozm_nn_tensor_shape_dim> depth32 = {
        OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_HEIGHT};
    // Must precede the unsigned casts below, where -1 would turn into 4294967295.
    for (ozm_nn_tensor_shape_dim dim : order) {
        if (dim_size(dim) < 0) {
            return kInvalid;
        }
    }
    if (order == depth32) {
        const uint32_t depth = static_cast<uint32_t>(shape[OZM_NN_DIM_DEPTH]);
        const uint32_t width = static_cast<uint32_t>(shape[OZM_NN_DIM_WIDTH]);
        const uint32_t height = static_cast<uint32_t>(shape[OZM_NN_DIM_HEIGHT]);
        // Rounds up, so a partial tile takes a full one: depth 40 gives 1 + 1 = 2 blocks, storing
        // 64 depth elements.
        const uint32_t blocks = depth / 32 + (depth % 32 != 0 ? 1 : 0);
        layout = {{OZM_NN_DIM_DEPTH, 0, 32, 32},
                  {OZM_NN_DIM_WIDTH, 0, width, width},
                  {OZM_NN_DIM_DEPTH, 0, blocks, blocks},
                  {OZM_NN_DIM_HEIGHT, 0, height, height}};
    } else {
        for (ozm_nn_tensor_shape_dim dim : order) {
            const uint32_t size = static_cast<uint32_t>(dim_size(dim));
            layout.push_back({dim, 0, size, size});
        }
    }
    // Counts stored elements, tile padding included, and stays within 32 bits because the storage
    // size is a uint32_t.
    uint64_t count = 1;
    for (const ozm_nn_layout_per_dim& entry : layout) {
        if (!ozm_nn_checked_size::mul(count, entry.extent, ozm_nn_checked_size::kU32Limit, count)) {
            return kInvalid;
        }
    }
    const uint32_t element_bytes = ozm_nn_data_type_size(t.data_type());
    uint64_t bytes = 0;
    if (element_bytes == 0xFFFFFFFFu ||
        !ozm_nn_checked_size::mul(count, element_bytes, ozm_nn_checked_size::kU32Limit, bytes)) {
        return kInvalid;
    }
    uint8_t* data = ozm_nn_storage_memory::allocate(bytes, true);
    if (data == nullptr) {
        return kInvalid;
    }
    // Released only once the new buffer exists; the check at the top ensures that the tensor owns
    // this one.
    if (storage.data != nullptr) {
        ozm_nn_storage_memory::release(storage.data);
    }
    storage.data = data;
    storage.kind = 0;
    storage.offset = 0;
    storage.size = static_cast<uint32_t>(bytes);
    storage.layout = layout;
    t.set_data_ownership(true);
    return kOk;
}
