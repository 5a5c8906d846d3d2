#include "api/translate_tensor_to_buffer.h"

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_tensor.h"
#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_log.h"

namespace {

constexpr uint64_t kLimit = ozm_nn_checked_size::kU32Limit;

// Runtime dimension type of a graph-model dimension id (batch, height,
// width, depth).
constexpr uint32_t kDimTypeOfId[] = {WYX_DIM_BATCH, WYX_DIM_Y, WYX_DIM_X, WYX_DIM_I};

uint32_t quant_kind_of(const ozm_nn_tensor& tensor, uint32_t current) {
    switch (tensor.quantization().type) {
    case OZM_NN_QUANT_NONE:
        return WYX_QUANT_NONE;
    case OZM_NN_QUANT_TF8:
        return tensor.data_type() == OZM_NN_DATA_UINT8 ? WYX_QUANT_TF8 : WYX_QUANT_SIGNED_TF8;
    case OZM_NN_QUANT_TF16:
        return tensor.data_type() == OZM_NN_DATA_UINT16 ? WYX_QUANT_TF16 : WYX_QUANT_SIGNED_TF16;
    case OZM_NN_QUANT_TF32:
        return WYX_QUANT_TF32;
    default:
        return current;
    }
}

bool carries_scale(uint32_t kind) {
    return kind == WYX_QUANT_TF8 || kind == WYX_QUANT_TF32 || kind == WYX_QUANT_TF16 ||
           kind == WYX_QUANT_SIGNED_TF8 || kind == WYX_QUANT_SIGNED_TF16;
}

bool is_d32(const ozm_nn_data_layout& l) {
    return l.size() == 4 && l[0].dim == OZM_NN_DIM_DEPTH && l[0].extent == 32 && l[1].dim == OZM_NN_DIM_WIDTH &&
           l[2].dim == OZM_NN_DIM_DEPTH && l[3].dim == OZM_NN_DIM_HEIGHT;
}

bool is_plain(const ozm_nn_data_layout& l) {
    if (l.size() != 3 && !(l.size() == 4 && l[3].dim == OZM_NN_DIM_BATCH)) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (l[i].dim > OZM_NN_DIM_DEPTH) {
            return false;
        }
    }
    return true;
}

void set_dim(wyx_buffer_dim& d, uint32_t type, uint32_t element_size, uint32_t count, uint32_t block,
             uint32_t padding, uint32_t length, uint32_t stride) {
    d = wyx_buffer_dim{};
    d.dim_type = type;
    d.element_size = element_size;
    d.num_elements = count;
    d.block_size = block;
    d.padding = padding;
    d.length = length;
    d.stride = stride;
}

bool fill_d32(const ozm_nn_data_layout& e, const uint32_t count[4], uint32_t elem, wyx_buffer_desc& desc) {
    uint64_t width_len = 0;
    uint64_t depth_len = 0;
    uint64_t depth_padding = 0;
    if (!ozm_nn_checked_size::add(e[1].start, count[OZM_NN_DIM_WIDTH], kLimit, width_len) ||
        !ozm_nn_checked_size::add(e[0].start, count[OZM_NN_DIM_DEPTH], kLimit, depth_len) ||
        !ozm_nn_checked_size::mul(depth_len, elem, kLimit, depth_len) ||
        !ozm_nn_checked_size::mul(e[0].start, elem, kLimit, depth_padding)) {
        return false;
    }
    set_dim(desc.dims[0], WYX_DIM_X, 1, count[OZM_NN_DIM_WIDTH], 32, e[1].start, static_cast<uint32_t>(width_len),
            e[1].extent);
    set_dim(desc.dims[1], WYX_DIM_I, elem, count[OZM_NN_DIM_DEPTH], 1, static_cast<uint32_t>(depth_padding),
            static_cast<uint32_t>(depth_len), static_cast<uint32_t>(depth_len));
    set_dim(desc.dims[2], WYX_DIM_Y, 1, count[OZM_NN_DIM_HEIGHT], 1, e[3].start, e[3].extent, e[3].extent);
    return true;
}

bool fill_plain(const ozm_nn_data_layout& e, const uint32_t count[4], uint32_t elem, wyx_buffer_desc& desc) {
    uint64_t padding = 0;
    uint64_t length = 0;
    if (!ozm_nn_checked_size::mul(e[0].start, elem, kLimit, padding) ||
        !ozm_nn_checked_size::mul(e[0].extent, elem, kLimit, length)) {
        return false;
    }
    set_dim(desc.dims[0], kDimTypeOfId[e[0].dim], elem, count[e[0].dim], 1, static_cast<uint32_t>(padding),
            static_cast<uint32_t>(length), static_cast<uint32_t>(length));
    for (size_t i = 1; i < 3; ++i) {
        set_dim(desc.dims[i], kDimTypeOfId[e[i].dim], 1, count[e[i].dim], 1, e[i].start, e[i].extent, e[i].extent);
    }
    return true;
}

}  // namespace

int translate_tensor_to_buffer(const ozm_nn_tensor* tensor, _wyx_buffer_v2_t* record) {
    if (tensor == nullptr || record == nullptr) {
        WYX_LOGE(nullptr, "Unsupported type");
        return -1;
    }
    wyx_buffer_desc& desc = record->desc;
    desc.num_dims = 4;

    const ozm_nn_quant& quant = tensor->quantization();
    desc.quant_kind = quant_kind_of(*tensor, desc.quant_kind);
    desc.min = quant.min;
    desc.max = quant.max;
    if (carries_scale(desc.quant_kind)) {
        desc.offset = static_cast<float>(quant.offset);
        desc.delta = quant.scale;
    }

    // Counts by dimension id; a shape that is not four non-negative sizes
    // cannot be described.
    const ozm_nn_tensor_shape& shape = tensor->shape();
    uint32_t count[4] = {};
    bool shape_ok = shape.size() == 4;
    for (size_t i = 0; shape_ok && i < 4; ++i) {
        shape_ok = shape[i] >= 0;
        count[i] = shape_ok ? static_cast<uint32_t>(shape[i]) : 0;
    }
    const ozm_nn_data_layout& layout = tensor->storage().layout;
    const bool d32 = is_d32(layout);
    if (!shape_ok || (!d32 && !is_plain(layout))) {
        WYX_LOGE(nullptr, "Unsupported type");
        return -1;
    }
    uint32_t elem = 0;
    switch (desc.quant_kind) {
    case WYX_QUANT_TF8:
    case WYX_QUANT_SIGNED_TF8:
        elem = 1;
        break;
    case WYX_QUANT_TF16:
    case WYX_QUANT_SIGNED_TF16:
        elem = 2;
        break;
    default:
        WYX_LOGE(nullptr, "Invalid Quant Type for D32 buffer");
        return -1;
    }
    if (!(d32 ? fill_d32(layout, count, elem, desc) : fill_plain(layout, count, elem, desc))) {
        WYX_LOGE(nullptr, "Unsupported type");
        return -1;
    }
    set_dim(desc.dims[3], WYX_DIM_BATCH, 1, 0, 0, 0, 0, record->mem.size);
    return 0;
}
