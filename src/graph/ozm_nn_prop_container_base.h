#ifndef OZM_NN_PROP_CONTAINER_BASE_H
#define OZM_NN_PROP_CONTAINER_BASE_H

#include <cstdint>
#include <iosfwd>
#include <set>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_serializable.h"

// Every setter/getter pair of the container, in slot order: setter, getter,
// argument type, result type, field, the kind the setter tests.
#define OZM_NN_PROPERTY_SLOTS(X)                                                                   \
    X(set_stride, stride, const ozm_nn_dims_info&, const ozm_nn_dims_info&, stride_,              \
      OZM_NN_PROP_STRIDE)                                                                          \
    X(set_padding, padding, const ozm_nn_padding&, const ozm_nn_padding&, padding_,               \
      OZM_NN_PROP_PADDING)                                                                         \
    X(set_pooling, pooling, const ozm_nn_dims_info&, const ozm_nn_dims_info&, pooling_,           \
      OZM_NN_PROP_POOLING_SIZE)                                                                    \
    X(set_softmax_beta, softmax_beta, float, float, softmax_beta_, OZM_NN_PROP_SOFTMAX_BETA)      \
    X(set_elementwise_coefficient, elementwise_coefficient, const ozm_nn_multi_scalars&,          \
      const ozm_nn_multi_scalars&, elementwise_coefficient_, OZM_NN_PROP_ELEMENTWISE_COEFFICIENT)  \
    X(set_reshape, reshape, const ozm_nn_dims_info&, const ozm_nn_dims_info&, reshape_,           \
      OZM_NN_PROP_RESHAPE)                                                                         \
    X(set_axis, axis, int, int, axis_, OZM_NN_PROP_WORKING_AXIS)                                   \
    X(set_multi_axis, multi_axis, ozm_nn_multi_axis&, const ozm_nn_multi_axis&, multi_axis_,      \
      OZM_NN_PROP_MULTI_AXES)                                                                      \
    X(set_fused_activation, fused_activation, ozm_nn_fused_activation, ozm_nn_fused_activation,   \
      fused_activation_, OZM_NN_PROP_FUSED_ACTIVATION)                                             \
    X(set_quantization, quantization, const ozm_nn_quant&, const ozm_nn_quant&, quantization_,    \
      OZM_NN_PROP_QUANTIZATION)                                                                    \
    X(set_resize, resize, const ozm_nn_resize&, const ozm_nn_resize&, resize_, OZM_NN_PROP_RESIZE) \
    X(set_io_info, io_info, const ozm_nn_io_prop&, const ozm_nn_io_prop&, io_info_, OZM_NN_PROP_IO) \
    X(set_dilation, dilation, const ozm_nn_dims_info&, const ozm_nn_dims_info&, dilation_,        \
      OZM_NN_PROP_DILATION)                                                                        \
    X(set_group, group, int, int, group_, OZM_NN_PROP_GROUP)                                       \
    X(set_channel_multiplier, channel_multiplier, int, int, channel_multiplier_,                   \
      OZM_NN_PROP_CHANNEL_MULTIPLIER)                                                              \
    X(set_include_padding, include_padding, bool, bool, include_padding_,                          \
      OZM_NN_PROP_INCLUDE_PADDING)                                                                 \
    X(set_cubic_input_range, cubic_input_range, const ozm_nn_float_range&,                        \
      const ozm_nn_float_range&, cubic_input_range_, OZM_NN_PROP_CUBIC_INPUT_RANGE)                \
    X(set_permute_order, permute_order, const ozm_nn_permute_order&, const ozm_nn_permute_order&, \
      permute_order_, OZM_NN_PROP_PERMUTE_ORDER)                                                   \
    X(set_leakyrelu_alpha, leakyrelu_alpha, float, float, leakyrelu_alpha_,                        \
      OZM_NN_PROP_LEAKYRELU_ALPHA)                                                                 \
    X(set_reduce_type, reduce_type, ozm_nn_reduce_type, ozm_nn_reduce_type, reduce_type_,         \
      OZM_NN_PROP_REDUCE_TYPE)                                                                     \
    X(set_slice_vectors, slice_vectors, const ozm_nn_slice_vectors&, const ozm_nn_slice_vectors&, \
      slice_vectors_, OZM_NN_PROP_SLICE_VECTORS)                                                   \
    X(set_rnn_config, rnn_config, const ozm_nn_rnn_config&, const ozm_nn_rnn_config&,             \
      rnn_config_, OZM_NN_PROP_RNN_CONFIG)                                                         \
    X(set_framer_config, framer_config, const ozm_nn_framer_config&,                              \
      const ozm_nn_framer_config&, framer_config_, OZM_NN_PROP_FRAMER_CONFIG)                      \
    X(set_clip_range, clip_range, const ozm_nn_int_range&, const ozm_nn_int_range&, clip_range_,  \
      OZM_NN_PROP_CLIP_RANGE)                                                                      \
    X(set_hardtanh_range, hardtanh_range, const ozm_nn_int_range&, const ozm_nn_int_range&,       \
      hardtanh_range_, OZM_NN_PROP_HARDTANH_RANGE)                                                 \
    X(set_constfill_config, constfill_config, const ozm_nn_constfill_config&,                     \
      const ozm_nn_constfill_config&, constfill_config_, OZM_NN_PROP_CONSTFILL_CONFIG)

class OZM_NN_EXPORT ozm_nn_prop_container_base : public ozm_nn_prop_container,
                                                 public ozm_nn_serializable {
public:
    ozm_nn_prop_container_base();
    ~ozm_nn_prop_container_base() override;
    ozm_nn_prop_container_base(const ozm_nn_prop_container_base& other) = default;
    // Copies the enabled set and every value, those of kinds that are not
    // enabled and the node version included.
    ozm_nn_prop_container_base& operator=(const ozm_nn_prop_container_base& other) = default;

    // 0; 5 when other is not a container of this class.
    uint32_t clone(const ozm_nn_prop_container& other) override;
    bool is_supported(ozm_nn_op_prop kind) const override;

#define OZM_NN_DECLARE_PROPERTY(setter, getter, Arg, Result, field, kind) \
    uint32_t setter(Arg v) override;                                      \
    Result getter() const override;
    OZM_NN_PROPERTY_SLOTS(OZM_NN_DECLARE_PROPERTY)
#undef OZM_NN_DECLARE_PROPERTY

    uint32_t set_node_version(uint32_t v) override;
    uint32_t node_version() const override;

    uint32_t serialize(std::ostream& os) override;
    uint32_t deserialize(std::istream& is) override;

    // Kinds are only ever added; enabling one twice changes nothing.
    void enable_property(ozm_nn_op_prop kind);

private:
    template <typename T, typename V>
    uint32_t store(ozm_nn_op_prop kind, T& field, const V& value);

    std::set<ozm_nn_op_prop> enabled_;
    ozm_nn_dims_info stride_;
    ozm_nn_padding padding_;
    ozm_nn_dims_info pooling_;
    ozm_nn_dims_info reshape_;
    int axis_ = 3;
    ozm_nn_multi_axis multi_axis_;
    float softmax_beta_ = 1.0f;
    ozm_nn_multi_scalars elementwise_coefficient_;
    ozm_nn_fused_activation fused_activation_ = OZM_NN_ACTIVATION_NONE;
    ozm_nn_quant quantization_;
    ozm_nn_resize resize_;
    ozm_nn_io_prop io_info_;
    ozm_nn_dims_info dilation_;
    int group_ = 1;
    ozm_nn_reduce_type reduce_type_ = OZM_NN_REDUCE_NONE;
    int channel_multiplier_ = 1;
    bool include_padding_ = true;
    ozm_nn_float_range cubic_input_range_;
    ozm_nn_permute_order permute_order_;
    float leakyrelu_alpha_ = 0.0f;
    ozm_nn_slice_vectors slice_vectors_;
    ozm_nn_rnn_config rnn_config_;
    ozm_nn_framer_config framer_config_;
    ozm_nn_int_range clip_range_;
    ozm_nn_int_range hardtanh_range_;
    ozm_nn_constfill_config constfill_config_;
    uint32_t node_version_ = 0;
};

#endif
