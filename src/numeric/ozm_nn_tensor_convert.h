#ifndef OZM_NN_TENSOR_CONVERT_H
#define OZM_NN_TENSOR_CONVERT_H

#include <cstdint>
#include <initializer_list>

#include "graph/ozm_nn_data_storage.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"

// The bodies of ozm_nn_tensor_util::convert, one per step of its decision
// order, and what they share. Every body makes all of its checks before its
// first write, so a refusal leaves the destination untouched.
namespace ozm_nn_convert {

// A tensor's bytes from its first element on.
struct bytes_view {
    uint8_t* data;
    uint64_t size;
};

inline bytes_view view(const ozm_nn_tensor& t) {
    const ozm_nn_data_storage& s = t.storage();
    return {s.data == nullptr ? nullptr : s.data + s.offset, s.size};
}

inline bool ids_are(const ozm_nn_data_layout& layout, std::initializer_list<uint32_t> ids) {
    if (layout.size() != ids.size()) {
        return false;
    }
    size_t k = 0;
    for (uint32_t id : ids) {
        if (layout[k++].dim != id) {
            return false;
        }
    }
    return true;
}

inline bool is_tf_kind(ozm_nn_quant_type kind) {
    return kind == OZM_NN_QUANT_TF8 || kind == OZM_NN_QUANT_TF16 || kind == OZM_NN_QUANT_TF32;
}

// The value of padding and of out-of-range elements: the destination's
// quantised zero.
inline int32_t pad_value(const ozm_nn_quant& q) { return is_tf_kind(q.type) ? -q.offset : 0; }

// Size of the first layout entry bearing the dimension id; 0 when none does.
inline uint64_t size_of_dim(const ozm_nn_data_layout& layout, uint32_t id) {
    for (const auto& e : layout) {
        if (e.dim == id) {
            return e.size;
        }
    }
    return 0;
}

// Product of the entries' sizes; false when it overflows 64 bits.
bool element_count(const ozm_nn_data_layout& layout, uint64_t& count);
// Every entry starts at 0 and has no allocated positions past its size.
bool unpadded(const ozm_nn_data_layout& layout);
// element_size * count fits in and equals / does not exceed the byte size.
bool holds_exactly(uint64_t bytes, uint32_t element_size, uint64_t count);
bool holds_at_least(uint64_t bytes, uint32_t element_size, uint64_t count);

uint32_t bias_to_int32(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t bias_to_int16(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t per_channel_to_tensor(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t tiled_weights_9(const ozm_nn_tensor& src, ozm_nn_tensor& dst, bool per_channel);
uint32_t channel_tiled(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t to_depth32(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t to_padded_planar(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t from_depth32(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t tiled_weights_11(const ozm_nn_tensor& src, ozm_nn_tensor& dst, bool per_channel);
uint32_t six_entry_relayout(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
uint32_t dequantise(const ozm_nn_tensor& src, ozm_nn_tensor& dst);
// Float data into TF8 or TF16 codes of 8 or 16 bits of either signedness;
// an incomplete destination quantisation is first derived from the data's
// range.
uint32_t quantise_float(const ozm_nn_tensor& src, ozm_nn_tensor& dst);

}  // namespace ozm_nn_convert

#endif
