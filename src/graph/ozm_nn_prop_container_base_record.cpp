#include <istream>
#include <ostream>

#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_serializer.h"

// The property block of the graph file: the number of enabled kinds, then
// each enabled kind in ascending order with its value.

namespace {

using S = ozm_nn_serializer;
using container = ozm_nn_prop_container_base;

constexpr uint32_t kStreamFailed = 3;
constexpr uint32_t kBadKind = 5;

// Value forms that are not plain serializer forms. Records with several
// members are written member by member, flags as u32 0 or 1 (u8 where the
// form says so).
int write_value(std::ostream& os, const ozm_nn_padding& v) {
    int st = S::serialize(os, static_cast<unsigned int>(v.type));
    if (v.type == OZM_NN_PADDING_CUSTOM) {
        st |= S::serialize(os, v.custom);
    }
    return st;
}
int read_value(std::istream& is, ozm_nn_padding& v) {
    unsigned int type = 0;
    int st = S::deserialize(is, type);
    v.type = static_cast<ozm_nn_padding_type>(type);
    if (st == 0 && v.type == OZM_NN_PADDING_CUSTOM) {
        st |= S::deserialize(is, v.custom);
    }
    return st;
}
int write_value(std::ostream& os, const ozm_nn_quant& v) { return S::serialize_v1(os, v); }
int read_value(std::istream& is, ozm_nn_quant& v) { return S::deserialize_v1(is, v); }
int write_value(std::ostream& os, const ozm_nn_resize& v) {
    return S::serialize(os, static_cast<unsigned int>(v.mode_flag)) |
           S::serialize(os, static_cast<unsigned int>(v.align_corners));
}
int read_value(std::istream& is, ozm_nn_resize& v) {
    unsigned int a = 0;
    unsigned int b = 0;
    const int st = S::deserialize(is, a) | S::deserialize(is, b);
    v.mode_flag = a != 0;
    v.align_corners = b != 0;
    return st;
}
int write_value(std::ostream& os, const ozm_nn_io_prop& v) {
    return S::serialize(os, v.kind) | S::serialize(os, v.position);
}
int read_value(std::istream& is, ozm_nn_io_prop& v) { return S::deserialize(is, v.kind) | S::deserialize(is, v.position); }
int write_value(std::ostream& os, const ozm_nn_float_range& v) {
    return S::serialize(os, v.lower) | S::serialize(os, v.upper);
}
int read_value(std::istream& is, ozm_nn_float_range& v) {
    return S::deserialize(is, v.lower) | S::deserialize(is, v.upper);
}
int write_value(std::ostream& os, const ozm_nn_int_range& v) {
    return S::serialize(os, static_cast<int>(v.lower)) | S::serialize(os, static_cast<int>(v.upper));
}
int read_value(std::istream& is, ozm_nn_int_range& v) {
    int lower = 0;
    int upper = 0;
    const int st = S::deserialize(is, lower) | S::deserialize(is, upper);
    v.lower = lower;
    v.upper = upper;
    return st;
}
int write_value(std::ostream& os, const ozm_nn_slice_vectors& v) {
    int st = 0;
    for (const auto& list : v.lists) {
        st |= S::serialize_pod_vec(os, list);
    }
    return st;
}
int read_value(std::istream& is, ozm_nn_slice_vectors& v) {
    int st = 0;
    for (auto& list : v.lists) {
        st |= S::deserialize_pod_vec(is, list);
    }
    return st;
}
// One byte: INCLUDE_PADDING and REDUCE_TYPE.
int write_value(std::ostream& os, bool v) { return S::serialize(os, static_cast<unsigned char>(v ? 1 : 0)); }
int read_value(std::istream& is, bool& v) {
    unsigned char b = 0;
    const int st = S::deserialize(is, b);
    v = b != 0;
    return st;
}
int write_value(std::ostream& os, ozm_nn_reduce_type v) { return S::serialize(os, static_cast<unsigned char>(v)); }
int read_value(std::istream& is, ozm_nn_reduce_type& v) {
    unsigned char b = 0;
    const int st = S::deserialize(is, b);
    v = static_cast<ozm_nn_reduce_type>(b);
    return st;
}
int write_value(std::ostream& os, ozm_nn_fused_activation v) { return S::serialize_pod(os, v); }
int read_value(std::istream& is, ozm_nn_fused_activation& v) { return S::deserialize_pod(is, v); }
// Lists and scalars of the serializer's own forms.
template <typename T>
int write_value(std::ostream& os, const std::vector<T>& v) {
    return S::serialize_pod_vec(os, v);
}
template <typename T>
int read_value(std::istream& is, std::vector<T>& v) {
    return S::deserialize_pod_vec(is, v);
}
template <typename T>
int write_value(std::ostream& os, const T& v) {
    return S::serialize(os, v);
}
template <typename T>
int read_value(std::istream& is, T& v) {
    return S::deserialize(is, v);
}

struct prop_row {
    ozm_nn_op_prop kind;
    int (*write)(std::ostream&, const container&);
    uint32_t (*read)(std::istream&, container&);
};

// Values are read into fresh objects and stored through the setter, whose
// 2 for a kind the node does not offer enters the status.
#define OZM_NN_PROP_ROW(kind, getter, setter, Value)                                                     \
    {kind, [](std::ostream& os, const container& c) { return write_value(os, static_cast<Value>(c.getter())); }, \
     [](std::istream& is, container& c) -> uint32_t {                                                  \
         Value v{};                                                                                     \
         const uint32_t st = read_value(is, v) != 0 ? kStreamFailed : 0;                                \
         return st | c.setter(v);                                                                       \
     }}

const prop_row prop_rows[] = {
    OZM_NN_PROP_ROW(OZM_NN_PROP_STRIDE, stride, set_stride, ozm_nn_dims_info),
    OZM_NN_PROP_ROW(OZM_NN_PROP_PADDING, padding, set_padding, ozm_nn_padding),
    OZM_NN_PROP_ROW(OZM_NN_PROP_POOLING_SIZE, pooling, set_pooling, ozm_nn_dims_info),
    OZM_NN_PROP_ROW(OZM_NN_PROP_WORKING_AXIS, axis, set_axis, int),
    OZM_NN_PROP_ROW(OZM_NN_PROP_SOFTMAX_BETA, softmax_beta, set_softmax_beta, float),
    OZM_NN_PROP_ROW(OZM_NN_PROP_ELEMENTWISE_COEFFICIENT, elementwise_coefficient, set_elementwise_coefficient,
                    ozm_nn_multi_scalars),
    OZM_NN_PROP_ROW(OZM_NN_PROP_RESHAPE, reshape, set_reshape, ozm_nn_dims_info),
    OZM_NN_PROP_ROW(OZM_NN_PROP_FUSED_ACTIVATION, fused_activation, set_fused_activation, ozm_nn_fused_activation),
    OZM_NN_PROP_ROW(OZM_NN_PROP_QUANTIZATION, quantization, set_quantization, ozm_nn_quant),
    OZM_NN_PROP_ROW(OZM_NN_PROP_RESIZE, resize, set_resize, ozm_nn_resize),
    OZM_NN_PROP_ROW(OZM_NN_PROP_IO, io_info, set_io_info, ozm_nn_io_prop),
    OZM_NN_PROP_ROW(OZM_NN_PROP_DILATION, dilation, set_dilation, ozm_nn_dims_info),
    OZM_NN_PROP_ROW(OZM_NN_PROP_GROUP, group, set_group, int),
    OZM_NN_PROP_ROW(OZM_NN_PROP_CHANNEL_MULTIPLIER, channel_multiplier, set_channel_multiplier, int),
    OZM_NN_PROP_ROW(OZM_NN_PROP_INCLUDE_PADDING, include_padding, set_include_padding, bool),
    OZM_NN_PROP_ROW(OZM_NN_PROP_CUBIC_INPUT_RANGE, cubic_input_range, set_cubic_input_range, ozm_nn_float_range),
    OZM_NN_PROP_ROW(OZM_NN_PROP_PERMUTE_ORDER, permute_order, set_permute_order, ozm_nn_permute_order),
    OZM_NN_PROP_ROW(OZM_NN_PROP_LEAKYRELU_ALPHA, leakyrelu_alpha, set_leakyrelu_alpha, float),
    OZM_NN_PROP_ROW(OZM_NN_PROP_MULTI_AXES, multi_axis, set_multi_axis, ozm_nn_multi_axis),
    OZM_NN_PROP_ROW(OZM_NN_PROP_REDUCE_TYPE, reduce_type, set_reduce_type, ozm_nn_reduce_type),
    OZM_NN_PROP_ROW(OZM_NN_PROP_SLICE_VECTORS, slice_vectors, set_slice_vectors, ozm_nn_slice_vectors),
    OZM_NN_PROP_ROW(OZM_NN_PROP_RNN_CONFIG, rnn_config, set_rnn_config, ozm_nn_rnn_config),
    OZM_NN_PROP_ROW(OZM_NN_PROP_FRAMER_CONFIG, framer_config, set_framer_config, ozm_nn_framer_config),
    OZM_NN_PROP_ROW(OZM_NN_PROP_CLIP_RANGE, clip_range, set_clip_range, ozm_nn_int_range),
    OZM_NN_PROP_ROW(OZM_NN_PROP_HARDTANH_RANGE, hardtanh_range, set_hardtanh_range, ozm_nn_int_range),
    OZM_NN_PROP_ROW(OZM_NN_PROP_CONSTFILL_CONFIG, constfill_config, set_constfill_config, ozm_nn_constfill_config),
};
#undef OZM_NN_PROP_ROW

constexpr uint32_t prop_row_count = sizeof prop_rows / sizeof prop_rows[0];
static_assert(prop_row_count == OZM_NN_PROP_INVALID, "one row per property kind");

}  // namespace

uint32_t ozm_nn_prop_container_base::serialize(std::ostream& os) {
    int st = S::serialize(os, static_cast<unsigned int>(enabled_.size()));
    for (ozm_nn_op_prop kind : enabled_) {
        if (kind >= prop_row_count) {
            return kBadKind;
        }
        st |= S::serialize(os, static_cast<unsigned int>(kind));
        st |= prop_rows[kind].write(os, *this);
    }
    return st != 0 ? kStreamFailed : 0;
}

uint32_t ozm_nn_prop_container_base::deserialize(std::istream& is) {
    int count = 0;
    if (S::deserialize(is, count) != 0) {
        return kStreamFailed;
    }
    uint32_t st = 0;
    // A failed stream ends the entries: every later read would fail too.
    for (int i = 0; i < count && is; ++i) {
        unsigned int kind = 0;
        if (S::deserialize(is, kind) != 0) {
            return st | kStreamFailed;
        }
        if (kind >= prop_row_count) {
            return st | kBadKind;
        }
        st |= prop_rows[kind].read(is, *this);
    }
    return st;
}
