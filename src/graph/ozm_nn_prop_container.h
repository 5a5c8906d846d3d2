#ifndef OZM_NN_PROP_CONTAINER_H
#define OZM_NN_PROP_CONTAINER_H

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_prop_types.h"
#include "graph/ozm_nn_quant.h"

// The operation parameters of a node: one slot per property kind and the set
// of kinds the node enables. A setter stores only for an enabled kind and
// answers 2 otherwise; getters always answer (the stored value or the
// initial one).
class OZM_NN_EXPORT ozm_nn_prop_container {
public:
    virtual ~ozm_nn_prop_container() {}

    virtual uint32_t clone(const ozm_nn_prop_container& other) = 0;
    virtual bool is_supported(ozm_nn_op_prop kind) const = 0;

    virtual uint32_t set_stride(const ozm_nn_dims_info& v) = 0;
    virtual const ozm_nn_dims_info& stride() const = 0;
    virtual uint32_t set_padding(const ozm_nn_padding& v) = 0;
    virtual const ozm_nn_padding& padding() const = 0;
    virtual uint32_t set_pooling(const ozm_nn_dims_info& v) = 0;
    virtual const ozm_nn_dims_info& pooling() const = 0;
    virtual uint32_t set_softmax_beta(float v) = 0;
    virtual float softmax_beta() const = 0;
    virtual uint32_t set_elementwise_coefficient(const ozm_nn_multi_scalars& v) = 0;
    virtual const ozm_nn_multi_scalars& elementwise_coefficient() const = 0;
    virtual uint32_t set_reshape(const ozm_nn_dims_info& v) = 0;
    virtual const ozm_nn_dims_info& reshape() const = 0;
    virtual uint32_t set_axis(int v) = 0;
    virtual int axis() const = 0;
    virtual uint32_t set_multi_axis(ozm_nn_multi_axis& v) = 0;
    virtual const ozm_nn_multi_axis& multi_axis() const = 0;
    virtual uint32_t set_fused_activation(ozm_nn_fused_activation v) = 0;
    virtual ozm_nn_fused_activation fused_activation() const = 0;
    virtual uint32_t set_quantization(const ozm_nn_quant& v) = 0;
    virtual const ozm_nn_quant& quantization() const = 0;
    virtual uint32_t set_resize(const ozm_nn_resize& v) = 0;
    virtual const ozm_nn_resize& resize() const = 0;
    virtual uint32_t set_io_info(const ozm_nn_io_prop& v) = 0;
    virtual const ozm_nn_io_prop& io_info() const = 0;
    virtual uint32_t set_dilation(const ozm_nn_dims_info& v) = 0;
    virtual const ozm_nn_dims_info& dilation() const = 0;
    virtual uint32_t set_group(int v) = 0;
    virtual int group() const = 0;
    virtual uint32_t set_channel_multiplier(int v) = 0;
    virtual int channel_multiplier() const = 0;
    virtual uint32_t set_include_padding(bool v) = 0;
    virtual bool include_padding() const = 0;
    virtual uint32_t set_cubic_input_range(const ozm_nn_float_range& v) = 0;
    virtual const ozm_nn_float_range& cubic_input_range() const = 0;
    virtual uint32_t set_permute_order(const ozm_nn_permute_order& v) = 0;
    virtual const ozm_nn_permute_order& permute_order() const = 0;
    virtual uint32_t set_leakyrelu_alpha(float v) = 0;
    virtual float leakyrelu_alpha() const = 0;
    virtual uint32_t set_reduce_type(ozm_nn_reduce_type v) = 0;
    virtual ozm_nn_reduce_type reduce_type() const = 0;
    virtual uint32_t set_slice_vectors(const ozm_nn_slice_vectors& v) = 0;
    virtual const ozm_nn_slice_vectors& slice_vectors() const = 0;
    virtual uint32_t set_rnn_config(const ozm_nn_rnn_config& v) = 0;
    virtual const ozm_nn_rnn_config& rnn_config() const = 0;
    virtual uint32_t set_framer_config(const ozm_nn_framer_config& v) = 0;
    virtual const ozm_nn_framer_config& framer_config() const = 0;
    virtual uint32_t set_clip_range(const ozm_nn_int_range& v) = 0;
    virtual const ozm_nn_int_range& clip_range() const = 0;
    virtual uint32_t set_hardtanh_range(const ozm_nn_int_range& v) = 0;
    virtual const ozm_nn_int_range& hardtanh_range() const = 0;
    virtual uint32_t set_constfill_config(const ozm_nn_constfill_config& v) = 0;
    virtual const ozm_nn_constfill_config& constfill_config() const = 0;
    // The version of the node record the values were read from; no kind.
    virtual uint32_t set_node_version(uint32_t v) = 0;
    virtual uint32_t node_version() const = 0;

    // The property block of the graph file.
    virtual uint32_t serialize(std::ostream& os) = 0;
    virtual uint32_t deserialize(std::istream& is) = 0;
};

#endif
