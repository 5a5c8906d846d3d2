/*
 * Turns the caller's constant records into constant tensors, quantisation parameters and node
 * properties for the graph under conversion. Value readers find a record in ctx->constants by
 * source id and compare its shape with its byte length before a word is loaded. The functions that
 * relabel a constant's dimensions work on its tensor, found through ctx->nodes, so the constant's
 * node must exist before they are called. Range functions read a min and max pair, derive a
 * quantisation from it and store that on a port's tensor. Constant tensors borrow the caller's
 * bytes, which must therefore outlive them.
 */
#include "api/zubrant_2_ozm_operands.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "runtime/wyx_log.h"
#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"

namespace {

// One unit of a 32-bit range spread over 2^32 steps.
constexpr float kTf32Step = 2.3283064e-10f;
// Symmetric bound of the converter's 32-bit ranges (not -2147483648).
constexpr int64_t kTf32Bound = 2147483647;
// Constants the value readers take are arrays of 32-bit words.
constexpr uint32_t kWord = 4;

// Caller data carries no alignment promise.
template <typename T>
T load(const uint8_t* p) {
    // Copying into a local avoids reading through a misaligned pointer, which is undefined in C++.
    // T has to be trivially copyable, and the caller must already know that sizeof(T) bytes can be
    // read.
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Ties a record's padding code to the kind to store and the status to return, so a code can be
// listed and still be refused, as 3 and 4 are.
struct padding_row {
    uint32_t code;
    ozm_nn_padding_type kind;
    uint32_t status;
};

// Padding codes of the appended records.
constexpr padding_row padding_rows[] = {
    {0, OZM_NN_PADDING_NONE, OZM_2_ZUBRANT_OK},
    {1, OZM_NN_PADDING_SAME, OZM_2_ZUBRANT_OK},
    {2, OZM_NN_PADDING_VALID, OZM_2_ZUBRANT_OK},
    {3, OZM_NN_PADDING_UNKNOWN, OZM_2_ZUBRANT_INVALID},
    {4, OZM_NN_PADDING_UNKNOWN, OZM_2_ZUBRANT_INVALID},
    {5, OZM_NN_PADDING_CAFFE_SAME, OZM_2_ZUBRANT_OK},
};

// A record's four dimensions as shape values; false when one does not fit.
bool constant_dims(const _append_constant_node_ext_obj& rec, std::vector<int>* dims) {
    // The order is batches, height, width, depth, so index 3 is the depth wherever these lists are
    // used. A false return leaves the dimensions read so far in the list, and the caller has to
    // discard them.
    const uint32_t d[4] = {rec.batches, rec.height, rec.width, rec.depth};
    dims->clear();
    for (uint32_t v : d) {
        // Shapes hold int values, and a size above 2147483647 would not survive the cast below.
        if (v > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
            return false;
        }
        dims->push_back(static_cast<int>(v));
    }
    return true;
}

ozm_nn_layout_per_dim layout_entry(uint32_t dim, uint32_t size) { return {dim, 0, size, size}; }

// Installs a new layout. The byte offset restarts at 0 only when the
// layout's element count fits the storage; true then.
bool install_layout(ozm_nn_tensor* tensor, const ozm_nn_data_layout& layout) {
    // The new layout is stored before the check, so a false return leaves it in place with the old
    // offset. A caller that must keep the old layout has to compare sizes first, as
    // set_tensor_storage does.
    ozm_nn_data_storage& storage = tensor->storage();
    storage.layout = layout;
    // Starting at 1 makes an empty layout count as one element, which needs a storage size of at
    // least 1.
    uint64_t count = 1;
    for (const ozm_nn_layout_per_dim& entry : layout) {
        if (!ozm_nn_checked_size::mul(count, entry.size, std::numeric_limits<uint64_t>::max(), count)) {
            return false;
        }
    }
    if (count > storage.size) {
        return false;
    }
    storage.offset = 0;
    return true;
}

// The tensor's new quantisation from [min, max] by the converter's rule.
uint32_t apply_range(ozm_nn_tensor* tensor, float min, float max) {
    // The kind comes from the tensor itself, so it must be set before a range is applied. On
    // success the whole struct is replaced, and fields that get_range_quant does not fill go back
    // to their defaults; on failure the tensor keeps its old quantisation.
    ozm_nn_quant quant;
    uint32_t status = get_range_quant(tensor->quantization().type, min, max, &quant);
    if (status == OZM_2_ZUBRANT_OK) {
        tensor->quantization() = quant;
    }
    return status;
}

// The first n 32-bit words of the input's constant.
template <typename T>
uint32_t copy_words(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n, std::vector<T>* values) {
    static_assert(sizeof(T) == kWord, "constants hold 32-bit words");
    // n may be smaller than the constant's element count; the remaining words are ignored. On
    // failure *values is left as it was.
    const uint8_t* data = get_value_n(ctx, in, n, kWord);
    if (data == nullptr || values == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    values->resize(static_cast<size_t>(n));
    std::memcpy(values->data(), data, static_cast<size_t>(n) * kWord);
    return OZM_2_ZUBRANT_OK;
}

// Null stands for a missing node, a missing output port 0 or a port without a tensor, so
// set_output_q can cover all three with one test.
ozm_nn_tensor* output_tensor(ozm_nn_node* node) {
    if (node == nullptr) {
        return nullptr;
    }
    ozm_nn_port* port = node->port(OZM_NN_PORT_OUTPUT, 0);
    return port != nullptr ? port->tensor() : nullptr;
}

// A property list of four dimensions read from a constant's shape.
uint32_t dims_property(const ozm_2_zubrant_obj* ctx, const input* in, ozm_nn_dims_info* info) {
    // The property is the constant's shape, not its contents: a constant of shape 1x2x2x1 gives
    // the list {1, 2, 2, 1}, and its data is not read.
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    if (rec == nullptr || !constant_dims(*rec, info)) {
        // Drops the partial list constant_dims may leave behind. set_dilation relies on this,
        // because it stores the list even after a failure.
        info->clear();
        return OZM_2_ZUBRANT_INVALID;
    }
    return OZM_2_ZUBRANT_OK;
}

// Replaces a tensor-wide quantisation with one scale per channel, read as floats from the scales
// constant. A bias is added to sums of input times weight, so its step must be the product of the
// two scales; that is why each scale is multiplied by in_scale when bias is true.
uint32_t per_channel_scales(ozm_2_zubrant_obj* ctx, ozm_nn_tensor* tensor, const input* scales_in, int channels,
                            bool bias, float in_scale) {
    if (ctx == nullptr || tensor == nullptr || scales_in == nullptr || channels < 0) {
        return OZM_2_ZUBRANT_INVALID;
    }
    const uint8_t* scales = get_value_n(ctx, scales_in, static_cast<uint64_t>(channels), kWord);
    if (scales == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // This refers to the tensor's own quantisation, so its kind and range have to be read before
    // the assignment at the end replaces them.
    const ozm_nn_quant& current = tensor->quantization();
    ozm_nn_data_type type;
    ozm_nn_quant_type kind;
    // Tensor-wide kinds map to their per-channel counterparts, with 32-bit accepted for a bias
    // alone. A tensor already switched to a per-channel kind falls to the default case, so a
    // second call on it returns OZM_2_ZUBRANT_UNSUPPORTED.
    switch (current.type) {
        case OZM_NN_QUANT_TF8:
            type = OZM_NN_DATA_INT8;
            kind = OZM_NN_QUANT_TF8_PER_CHAN;
            break;
        case OZM_NN_QUANT_TF16:
            type = OZM_NN_DATA_INT16;
            kind = OZM_NN_QUANT_TF16_PER_CHAN;
            break;
        case OZM_NN_QUANT_TF32:
            if (!bias) {
                return OZM_2_ZUBRANT_UNSUPPORTED;
            }
            type = OZM_NN_DATA_INT32;
            kind = OZM_NN_QUANT_TF32_PER_CHAN;
            break;
        default:
            return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    // The tensor-wide part is the signed symmetric quantisation of the
    // tensor's own range; a nonzero offset is warned about, not refused.
    ozm_nn_quant quant;
    quant.type = kind;
    quant.is_signed = true;
    ozm_nn_helper::re_quantization(quant, current.min, current.max, true);
    quant.per_channel.reserve(static_cast<size_t>(channels));
    quant.per_channel_range.reserve(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        // For a bias, a stored scale of 0.02 and an input scale of 0.5 give a channel scale of
        // 0.01.
        float s = load<float>(scales + static_cast<size_t>(c) * kWord);
        if (bias) {
            s *= in_scale;
        }
        // Channels share the offset and integer bounds and differ in scale. The real range follows
        // from them: bounds of -127 and 127 with a scale of 0.5 give -63.5 to 63.5.
        quant.per_channel.push_back({quant.offset, s, quant.qmin, quant.qmax});
        quant.per_channel_range.emplace_back(static_cast<float>(quant.qmin) * s, static_cast<float>(quant.qmax) * s);
    }
    // The tensor is first changed here, after the checks have passed, so a refused call leaves its
    // type and quantisation alone. Type and kind have to change together.
    tensor->set_data_type(type);
    tensor->quantization() = std::move(quant);
    return OZM_2_ZUBRANT_OK;
}

}  // namespace

// --- constants -------------------------------------------------------------

const _append_constant_node_ext_obj* get_constant_record(const ozm_2_zubrant_obj* ctx, const input* in) {
    // The lookup uses the source id alone and ignores output_idx. The result points into
    // ctx->constants, so it must not be kept once that entry is removed.
    if (ctx == nullptr || in == nullptr) {
        return nullptr;
    }
    auto found = ctx->constants.find(in->src_id);
    return found != ctx->constants.end() ? &found->second : nullptr;
}

// A shape of 1x2x3x4 gives 24. It fails when a dimension does not fit an int or the product passes
// kU32Limit, so later byte calculations start from a bounded count.
bool get_constant_element_count(const _append_constant_node_ext_obj& rec, uint64_t* count) {
    std::vector<int> dims;
    return constant_dims(rec, &dims) && ozm_nn_checked_size::product(dims, ozm_nn_checked_size::kU32Limit, *count);
}

// Creates the node under the record's own id and hangs the tensor on output port 0. The node is
// made before the record's sizes are checked, so a bad record fails with the node already created,
// and the caller has to pass the nonzero status on.
uint32_t create_const_node(ozm_2_zubrant_obj* ctx, const input* in, ozm_nn_data_type type, ozm_nn_quant_type kind,
                           bool standard_layout) {
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    if (rec == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_node* node = create_node(ctx, OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP, rec->node_id);
    if (node == nullptr) {
        return OZM_2_ZUBRANT_NO_OBJECT;
    }
    ozm_nn_port* port = node->port(OZM_NN_PORT_OUTPUT, 0);
    if (port == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = create_const_tensor(ctx, port, rec, type, kind, standard_layout);
    WYX_LOGV(nullptr, "create const node id=%x\n", rec->node_id);
    return status;
}

// Wraps a record in a tensor without copying its bytes. The shape stays batch, height, width,
// depth whichever layout is asked for; standard_layout changes just the order in which the storage
// lists those dimensions.
uint32_t create_const_tensor(ozm_2_zubrant_obj* ctx, ozm_nn_port* port, const _append_constant_node_ext_obj* rec,
                             ozm_nn_data_type type, ozm_nn_quant_type kind, bool standard_layout) {
    if (ctx == nullptr || port == nullptr || rec == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_tensor_shape shape;
    uint64_t count = 0;
    if (!constant_dims(*rec, &shape) || !get_constant_element_count(*rec, &count)) {
        WYX_LOGV(nullptr, "incorrect data size supplied id=%x\n", rec->node_id);
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_quant quant;
    quant.type = kind;
    // The unique_ptr frees the tensor on each early return below and gives it up once the port has
    // accepted it. The tensor has to exist before the length check, which needs its element size.
    std::unique_ptr<ozm_nn_tensor> tensor(ctx->factory->create_tensor("", type, shape, quant));
    if (!tensor) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint64_t needed = 0;
    // Ten elements of 4 bytes need 40 bytes, so a data_len of 39 is refused. A longer record is
    // accepted, and its full length becomes the storage size.
    if (!ozm_nn_checked_size::mul(count, tensor->element_size(), ozm_nn_checked_size::kU32Limit, needed) ||
        rec->data_len < needed) {
        WYX_LOGV(nullptr, "incorrect data size supplied id=%x\n", rec->node_id);
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_data_storage& storage = tensor->storage();
    // The caller's bytes, borrowed: the tensor neither owns nor writes them
    // (conversions always leave their result in a new array).
    storage.data = const_cast<uint8_t*>(rec->data);
    storage.offset = 0;
    storage.size = rec->data_len;
    if (rec->data != nullptr) {
        // The standard order runs from depth out to batch. The other one puts batch first,
        // followed by depth, width and height. A record with a null data pointer skips both and
        // keeps the layout the tensor was created with.
        if (standard_layout) {
            storage.layout = {layout_entry(OZM_NN_DIM_DEPTH, rec->depth), layout_entry(OZM_NN_DIM_WIDTH, rec->width),
                              layout_entry(OZM_NN_DIM_HEIGHT, rec->height),
                              layout_entry(OZM_NN_DIM_BATCH, rec->batches)};
        } else {
            storage.layout = {layout_entry(OZM_NN_DIM_BATCH, rec->batches), layout_entry(OZM_NN_DIM_DEPTH, rec->depth),
                              layout_entry(OZM_NN_DIM_WIDTH, rec->width),
                              layout_entry(OZM_NN_DIM_HEIGHT, rec->height)};
        }
    }
    uint32_t status = port->set_tensor(tensor.get());
    if (status == OZM_2_ZUBRANT_OK) {
        tensor.release();  // held by the port now
    }
    return status;
}

// Unlike get_constant_record this searches ctx->nodes, so it finds a constant after
// create_const_node has run for it. An id that belongs to another type of node is refused, which
// keeps the rearranging functions away from operation outputs.
ozm_nn_tensor* get_constant_tensor(ozm_2_zubrant_obj* ctx, const input* in) {
    if (ctx == nullptr || in == nullptr) {
        return nullptr;
    }
    auto found = ctx->nodes.find(in->src_id);
    if (found == ctx->nodes.end() || found->second == nullptr ||
        found->second->type() != OZM_NN_NODE_CONSTANT_DATA) {
        WYX_LOGV(nullptr, "Could not find the constant node id= %x\n", in->src_id);
        return nullptr;
    }
    // The port index is an int, so a larger output_idx has to be stopped before the cast.
    if (in->output_idx > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return nullptr;
    }
    ozm_nn_port* port = found->second->port(OZM_NN_PORT_OUTPUT, static_cast<int>(in->output_idx));
    return port != nullptr ? port->tensor() : nullptr;
}

// Gives the tensor a layout made from {dimension, size} pairs, kept in the order passed in; its
// shape is not touched. The pairs {3, 8} and {0, 4} multiply to 32, so the storage size must be at
// least 32.
uint32_t set_tensor_storage(ozm_nn_tensor* tensor, int count, const int pairs[][2]) {
    if (tensor == nullptr || count < 0 || (count > 0 && pairs == nullptr)) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_data_layout layout;
    uint64_t product = 1;
    for (int i = 0; i < count; ++i) {
        // Negative numbers are turned away here because the casts to unsigned would make them very
        // large dimensions or sizes.
        if (pairs[i][0] < 0 || pairs[i][1] < 0 ||
            !ozm_nn_checked_size::mul(product, static_cast<uint64_t>(pairs[i][1]),
                                      std::numeric_limits<uint64_t>::max(), product)) {
            return OZM_2_ZUBRANT_UNSUPPORTED;
        }
        layout.push_back(layout_entry(static_cast<uint32_t>(pairs[i][0]), static_cast<uint32_t>(pairs[i][1])));
    }
    // Refused before anything changes: the tensor keeps its layout.
    if (product > tensor->storage().size) {
        return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    // The same product was compared with the same storage size just above, so this call succeeds
    // and its result needs no check.
    install_layout(tensor, layout);
    return OZM_2_ZUBRANT_OK;
}

// Renames the dimensions of a 4-D weight constant without moving its bytes: order[i] is the new
// position of old dimension i. With order {2, 3, 1, 0}, a shape of {3, 3, 8, 16} becomes {16, 8,
// 3, 3}, and the layout lists dimensions 0, 1, 3, 2 with sizes 16, 8, 3, 3.
uint32_t rearrange_weight_tensor_shape(ozm_2_zubrant_obj* ctx, const input* in, int count, const int order[4]) {
    ozm_nn_tensor* tensor = get_constant_tensor(ctx, in);
    if (tensor == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_tensor_shape& shape = tensor->shape();
    if (count != 4 || order == nullptr || shape.size() != 4) {
        WYX_LOGV(nullptr, "weight tensor shape not expected\n");
        return OZM_2_ZUBRANT_INVALID;
    }
    // order[i] is used as an index into the new shape, and the sizes are cast to unsigned for the
    // layout, so both are checked before the tensor changes.
    for (int i = 0; i < 4; ++i) {
        if (order[i] < 0 || order[i] > 3 || shape[i] < 0) {
            return OZM_2_ZUBRANT_INVALID;
        }
    }
    // A copy is needed because shape refers to the tensor's own list, which is overwritten before
    // the layout is built from the old sizes.
    const ozm_nn_tensor_shape old = shape;
    // Filled from the innermost dimension out, so that with a repeated
    // target the smaller source index wins.
    ozm_nn_tensor_shape relabelled(4, 0);
    // A position that no entry of order names keeps its initial 0.
    for (int i = 3; i >= 0; --i) {
        relabelled[order[i]] = old[i];
    }
    shape = relabelled;
    ozm_nn_data_layout layout;
    for (int i = 3; i >= 0; --i) {
        layout.push_back(layout_entry(static_cast<uint32_t>(order[i]), static_cast<uint32_t>(old[i])));
    }
    install_layout(tensor, layout);
    return OZM_2_ZUBRANT_OK;
}

// Turns a bias of shape {1, 1, 1, 16} into {16, 1, 1, 1}, moving the channel count to the batch
// position. The other sizes are 1, so the elements keep their order and no bytes move. Calling it
// again on the same constant fails unless the count is 1, because the first dimension is no longer
// 1.
uint32_t rearrange_bias_tensor_shape(ozm_2_zubrant_obj* ctx, const input* in) {
    ozm_nn_tensor* tensor = get_constant_tensor(ctx, in);
    if (tensor == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_tensor_shape& shape = tensor->shape();
    if (shape.size() != 4) {
        WYX_LOGV(nullptr, "weight tensor shape not expected\n");
        return OZM_2_ZUBRANT_INVALID;
    }
    if (shape[0] != 1 || shape[1] != 1 || shape[2] != 1 || shape[3] < 0) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Saved first, since the next assignment overwrites shape[3].
    const int d = shape[3];
    shape = {d, 1, 1, 1};
    install_layout(tensor, {layout_entry(OZM_NN_DIM_BATCH, static_cast<uint32_t>(d)), layout_entry(OZM_NN_DIM_DEPTH, 1),
                            layout_entry(OZM_NN_DIM_WIDTH, 1), layout_entry(OZM_NN_DIM_HEIGHT, 1)});
    return OZM_2_ZUBRANT_OK;
}

// --- reading constants ------------------------------------------------------

const uint8_t* get_value_n(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n, uint32_t element_size) {
    // The gate that the value readers pass through. It asks for at least n elements and for a byte
    // length that covers the whole declared shape, not just the n wanted: a 1x1x1x4 constant of
    // 4-byte elements needs 16 bytes even when n is 1. Null means no record, no data or sizes that
    // do not agree.
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    uint64_t count = 0;
    uint64_t bytes = 0;
    if (rec == nullptr || rec->data == nullptr || !get_constant_element_count(*rec, &count) || count < n ||
        !ozm_nn_checked_size::mul(count, element_size, ozm_nn_checked_size::kU32Limit, bytes) ||
        bytes > rec->data_len) {
        return nullptr;
    }
    return rec->data;
}

// A constant with several elements is accepted too, and the pointer then leads to its first one.
const uint8_t* get_value_1(const ozm_2_zubrant_obj* ctx, const input* in, uint32_t element_size) {
    return get_value_n(ctx, in, 1, element_size);
}

// A failed read leaves *value untouched, so callers that use it regardless of the status must set
// a default first.
uint32_t get_float_value(const ozm_2_zubrant_obj* ctx, const input* in, float* value) {
    const uint8_t* data = get_value_1(ctx, in, kWord);
    if (data == nullptr || value == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    *value = load<float>(data);
    return OZM_2_ZUBRANT_OK;
}

// The word's bits are taken as a signed integer; a constant that holds a float is not converted.
uint32_t get_int32_value(const ozm_2_zubrant_obj* ctx, const input* in, int32_t* value) {
    const uint8_t* data = get_value_1(ctx, in, kWord);
    if (data == nullptr || value == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    *value = load<int32_t>(data);
    return OZM_2_ZUBRANT_OK;
}

uint32_t get_float_values_n(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n, std::vector<float>* values) {
    return copy_words(ctx, in, n, values);
}

uint32_t get_int32_values_n(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n,
                            std::vector<int32_t>* values) {
    return copy_words(ctx, in, n, values);
}

uint64_t get_num_elements(const ozm_2_zubrant_obj* ctx, const input* in) {
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    uint64_t count = 0;
    if (rec == nullptr || !get_constant_element_count(*rec, &count)) {
        return OZM_2_ZUBRANT_INVALID;
    }
    return count;
}

// The sizes stay unsigned here, so a dimension above the int limit passes, unlike in
// constant_dims. A successful call gives four entries, which handle_custom_padding relies on when
// it indexes the list.
uint32_t get_shape(const ozm_2_zubrant_obj* ctx, const input* in, std::vector<uint32_t>* dims) {
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    if (rec == nullptr || dims == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    *dims = {rec->batches, rec->height, rec->width, rec->depth};
    return OZM_2_ZUBRANT_OK;
}

uint32_t get_ozm_shape(const output* out, ozm_nn_tensor_shape* shape) {
    // sizeof does not evaluate its operand, so out is not dereferenced before the null check on
    // the next line.
    const uint32_t max_rank = sizeof(out->max_sizes) / sizeof(out->max_sizes[0]);
    if (out == nullptr || shape == nullptr || out->rank > max_rank) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Sizes are appended, so the caller has to pass an empty list to get just this output's shape.
    // If a later size is too large, the earlier ones remain in the list.
    for (uint32_t i = 0; i < out->rank; ++i) {
        if (out->max_sizes[i] > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
            return OZM_2_ZUBRANT_INVALID;
        }
        shape->push_back(static_cast<int>(out->max_sizes[i]));
    }
    return OZM_2_ZUBRANT_OK;
}

uint32_t get_explicit_padding(const ozm_2_zubrant_obj* ctx, const input* in, std::vector<int32_t>* values) {
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    if (rec == nullptr || values == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    values->clear();
    // A record with no bytes means no explicit padding was given: the call succeeds with an empty
    // list, and the caller has to tell that apart from four values.
    if (rec->data_len == 0) {
        return OZM_2_ZUBRANT_OK;
    }
    uint64_t count = 0;
    const uint8_t* data = get_value_n(ctx, in, 4, kWord);
    // get_value_n guarantees at least four words, so the exact count is tested separately: a
    // 1x1x1x8 constant passes the first test and fails this one.
    if (data == nullptr || !get_constant_element_count(*rec, &count) || count != 4) {
        return OZM_2_ZUBRANT_INVALID;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        values->push_back(load<int32_t>(data + i * kWord));
    }
    return OZM_2_ZUBRANT_OK;
}

uint32_t get_min_max(const ozm_2_zubrant_obj* ctx, const input* in_min, const input* in_max, float* min,
                     float* max) {
    // Both ends are read even when the first one fails, and an end that is missing, infinite or
    // NaN keeps the caller's value. Callers must initialise both, because the log line prints them
    // in either case.
    uint32_t status = OZM_2_ZUBRANT_OK;
    float value = 0.0f;
    // A range that is not a pair of finite numbers quantises nothing.
    if (get_float_value(ctx, in_min, &value) == OZM_2_ZUBRANT_OK && std::isfinite(value)) {
        *min = value;
    } else {
        status |= OZM_2_ZUBRANT_INVALID;
    }
    if (get_float_value(ctx, in_max, &value) == OZM_2_ZUBRANT_OK && std::isfinite(value)) {
        *max = value;
    } else {
        status |= OZM_2_ZUBRANT_INVALID;
    }
    WYX_LOGV(nullptr, "min=%f, max=%f\n", static_cast<double>(*min), static_cast<double>(*max));
    return status;
}

// --- quantisation from min/max ---------------------------------------------

uint32_t get_range_quant(ozm_nn_quant_type kind, float min, float max, ozm_nn_quant* quant) {
    // The result is built in a local and copied out at the end, so an unsupported kind leaves
    // *quant as it was.
    ozm_nn_quant q;
    q.type = kind;
    q.min = min;
    q.max = max;
    q.is_signed = false;
    switch (kind) {
        // No scale is worked out for an unquantised tensor, but the new min and max are still
        // recorded.
        case OZM_NN_QUANT_NONE:
            break;
        case OZM_NN_QUANT_TF8:
        case OZM_NN_QUANT_TF16:
            // Unsigned over the kind's full range: the shared rule.
            ozm_nn_helper::re_quantization(q, min, max, false);
            break;
        case OZM_NN_QUANT_TF32:
            // The 32-bit kind is signed with offset 0, and its scale is the width of the range
            // over 2^32. A range of -1 to 1 gives 2 * 2.3283064e-10, about 4.66e-10.
            q.is_signed = true;
            q.scale = (max - min) * kTf32Step;
            q.offset = 0;
            q.qmin = -kTf32Bound;
            q.qmax = kTf32Bound;
            break;
        default:
            return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    *quant = q;
    return OZM_2_ZUBRANT_OK;
}

// The range is applied to the tensor on the producing port, not to a copy for this consumer, so
// anything else that reads the same output sees it too. The producing node and its tensor must
// exist before this runs.
uint32_t update_input_tensor_q(ozm_2_zubrant_obj* ctx, const input* in, const input* in_min, const input* in_max) {
    if (ctx == nullptr || in == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_port* port = nullptr;
    // The order of the two tests matters: port is used only after the lookup has succeeded.
    if (find_source_port(ctx, in->src_id, in->output_idx, &port) != OZM_2_ZUBRANT_OK || port->tensor() == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    float min = 0.0f;
    float max = 0.0f;
    uint32_t status = get_min_max(ctx, in_min, in_max, &min, &max);
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    return apply_range(port->tensor(), min, max);
}

// The output tensor must already be attached and carry its quantisation kind, because apply_range
// takes the kind from it.
uint32_t set_output_q(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, float min, float max) {
    ozm_nn_tensor* tensor = ctx != nullptr ? output_tensor(node) : nullptr;
    if (tensor == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    return apply_range(tensor, min, max);
}

// The range is read in full before the node is looked at, so an unreadable or non-finite end
// leaves the output's quantisation alone.
uint32_t update_output_tensor_q(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in_min,
                                const input* in_max) {
    float min = 0.0f;
    float max = 0.0f;
    uint32_t status = get_min_max(ctx, in_min, in_max, &min, &max);
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    return set_output_q(ctx, node, min, max);
}

// Derives a quantisation with a chosen signedness and symmetry, where get_range_quant has fixed
// rules. It writes into q as it goes, so after a failure q already holds the new kind, signedness,
// min and max.
uint32_t get_ozm_q_from_min_max(float min, float max, ozm_nn_quant_type kind, ozm_nn_quant& q, bool is_signed,
                                bool symmetric) {
    q.is_signed = is_signed;
    q.type = kind;
    q.min = min;
    q.max = max;
    // The first comparison depends on the order of the enum: kinds placed after OZM_NN_QUANT_TF32
    // are refused. A new kind must be positioned with this in mind.
    if (kind > OZM_NN_QUANT_TF32 || kind == OZM_NN_QUANT_QMN8 || kind == OZM_NN_QUANT_QMN16) {
        return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    // is_signed and symmetric have no effect on the 32-bit kind, which is set to signed with
    // offset 0.
    if (kind == OZM_NN_QUANT_TF32) {
        q.is_signed = true;
        q.qmin = -kTf32Bound;
        q.qmax = kTf32Bound;
        // 4294967294 has no exact float value and rounds to 4294967296, so this step matches the
        // one from kTf32Step up to rounding.
        q.scale = (max - min) / static_cast<float>(4294967294.0);
        q.offset = 0;
        return OZM_2_ZUBRANT_OK;
    }
    int64_t lower = 0;
    int64_t upper = 0;
    ozm_nn_quant::kind_range(kind, is_signed, lower, upper);
    // A range centred on zero needs negative integers, which an unsigned kind does not have.
    if (symmetric && !is_signed) {
        return OZM_2_ZUBRANT_INVALID;
    }
    if (symmetric) {
        // Gives up the extra negative value: bounds of -128 and 127 become -127 and 127, so that
        // offset 0 is the exact middle.
        lower = -upper;
    }
    q.qmin = lower;
    q.qmax = upper;
    // Leaves before the division, since an unquantised kind has no scale or offset to compute.
    if (kind == OZM_NN_QUANT_NONE) {
        return OZM_2_ZUBRANT_OK;
    }
    // With bounds 0 and 255, a range of 0 to 2.55 gives a scale of 0.01. In the symmetric case the
    // offset is fixed at 0, so the caller has to pass a min and max mirrored about zero.
    q.scale = (max - min) / static_cast<float>(upper - lower);
    q.offset = symmetric ? 0 : ozm_nn_helper::quant_offset(min, max, lower, upper, q.scale);
    return OZM_2_ZUBRANT_OK;
}

// --- properties from inputs -------------------------------------------------

uint32_t get_ozm_padding(uint32_t code, ozm_nn_padding* padding) {
    // The kind is written for refused codes as well: 3, 4 and codes missing from the table all
    // leave OZM_NN_PADDING_UNKNOWN together with OZM_2_ZUBRANT_INVALID, so callers must look at
    // the status.
    if (padding == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    for (const padding_row& row : padding_rows) {
        if (row.code == code) {
            padding->type = row.kind;
            return row.status;
        }
    }
    padding->type = OZM_NN_PADDING_UNKNOWN;
    return OZM_2_ZUBRANT_INVALID;
}

uint32_t handle_padding(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, uint32_t code) {
    if (ctx == nullptr || node == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_padding padding;
    uint32_t status = get_ozm_padding(code, &padding);
    // Returning here keeps an unknown padding kind from being set on the node.
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    return node->prop_container().set_padding(padding);
}

// Reads the padding amounts as pairs of 32-bit integers, with the constant's width giving the
// number of pairs and its depth fixed at 2. A null fill_in is allowed and means a fill value of 0.
uint32_t handle_custom_padding(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* pads_in,
                               const input* fill_in) {
    if (ctx == nullptr || node == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    float fill = 0.0f;
    if (fill_in != nullptr) {
        status |= get_float_value(ctx, fill_in, &fill);  // the word's bits, whatever they encode
    }
    std::vector<uint32_t> dims;
    // dims[3] is reached only after get_shape has succeeded and filled the list.
    if (get_shape(ctx, pads_in, &dims) != OZM_2_ZUBRANT_OK || dims[3] != 2) {
        return OZM_2_ZUBRANT_INVALID;
    }
    const uint64_t pairs = dims[2];
    const uint8_t* data = get_value_n(ctx, pads_in, pairs * 2, kWord);
    if (data == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // A fill value that could not be read is reported here, before the node is touched, so its
    // padding is set from two good inputs or not at all.
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    ozm_nn_padding padding;
    padding.type = OZM_NN_PADDING_CUSTOM;
    padding.custom.fill_value = fill;
    padding.custom.fill_mode = 0;
    for (uint64_t i = 0; i < pairs; ++i) {
        // Pair i takes words 2i and 2i + 1. In a 1x1x4x2 constant, pair 1 comes from words 2 and
        // 3, at byte offsets 8 and 12.
        padding.custom.pads.emplace_back(load<int32_t>(data + i * 2 * kWord), load<int32_t>(data + (i * 2 + 1) * kWord));
    }
    return node->prop_container().set_padding(padding);
}

// The stride is taken from the constant's dimensions in batch, height, width, depth order. If they
// cannot be read the node's stride is not set, whereas set_dilation stores an empty list in that
// case.
uint32_t handle_stride(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in) {
    ozm_nn_dims_info stride;
    if (node == nullptr || dims_property(ctx, in, &stride) != OZM_2_ZUBRANT_OK) {
        return OZM_2_ZUBRANT_INVALID;
    }
    return node->prop_container().set_stride(stride);
}

// Works as handle_stride does: the window is the shape of the constant, so a 1x3x3x1 constant
// means a 3 by 3 window.
uint32_t handle_pool_size(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in) {
    ozm_nn_dims_info pooling;
    if (node == nullptr || dims_property(ctx, in, &pooling) != OZM_2_ZUBRANT_OK) {
        return OZM_2_ZUBRANT_INVALID;
    }
    return node->prop_container().set_pooling(pooling);
}

uint32_t set_dilation(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in) {
    if (node == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Set in every case: an unreadable constant leaves an empty list.
    ozm_nn_dims_info dilation;
    uint32_t status = dims_property(ctx, in, &dilation);
    // Combining the two statuses reports a failure of either the read or the property call.
    return node->prop_container().set_dilation(dilation) | status;
}

uint32_t set_default_dilation(ozm_nn_node* node) {
    if (node == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_dims_info dilation;
    // One entry per dimension in the same order as set_dilation; a dilation of 1 leaves no gaps
    // between kernel elements.
    dilation = {1, 1, 1, 1};
    return node->prop_container().set_dilation(dilation);
}

uint32_t handle_axis(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in) {
    if (node == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    int32_t axis = 0;
    if (get_int32_value(ctx, in, &axis) != OZM_2_ZUBRANT_OK) {
        // The node still gets axis 0 when the constant cannot be read, but the status is nonzero
        // whatever set_axis returns.
        return node->prop_container().set_axis(0) | OZM_2_ZUBRANT_INVALID;
    }
    // Negative axes count back from the end of four dimensions, so -1 becomes 3 and -4 becomes 0,
    // while -5 becomes -1 and is refused below. The 4 is fixed and does not follow the rank of the
    // node's tensors.
    if (axis < 0) {
        axis += 4;
    }
    // Below -4 an axis stays negative after the wrap and names no dimension.
    if (axis < 0 || axis > 3) {
        return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    return node->prop_container().set_axis(axis);
}

// Takes the whole constant as a list of axes. Each word is stored as read and in order, with
// duplicates and negative values kept; the wrap done in handle_axis is not applied.
uint32_t handle_reduce_axis(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in) {
    const _append_constant_node_ext_obj* rec = get_constant_record(ctx, in);
    uint64_t count = 0;
    if (node == nullptr || rec == nullptr || !get_constant_element_count(*rec, &count)) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Asking for the full element count makes the gate cover each word the loop below reads.
    const uint8_t* data = get_value_n(ctx, in, count, kWord);
    if (data == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_multi_axis axes;
    for (uint64_t i = 0; i < count; ++i) {
        axes.push_back(load<int32_t>(data + i * kWord));
    }
    node->prop_container().set_multi_axis(axes);
    return OZM_2_ZUBRANT_OK;
}

// --- per-channel scales ------------------------------------------------------

uint32_t handle_per_channel_scales_weights(ozm_2_zubrant_obj* ctx, ozm_nn_tensor* tensor, const input* scales_in,
                                           int channels) {
    // With bias false the scale of 1.0 is not used, and a tensor of the 32-bit kind is refused.
    return per_channel_scales(ctx, tensor, scales_in, channels, false, 1.0f);
}

uint32_t handle_per_channel_scales_bias(ozm_2_zubrant_obj* ctx, ozm_nn_tensor* tensor, const input* scales_in,
                                        int channels, float in_scale) {
    // in_scale is multiplied in for each channel, so the scales constant must hold the plain
    // weight scales, not products that already include the input's scale.
    return per_channel_scales(ctx, tensor, scales_in, channels, true, in_scale);
}
