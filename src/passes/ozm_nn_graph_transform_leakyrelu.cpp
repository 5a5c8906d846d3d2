/*
 * Replaces a PRELU by a LEAKYRELU when one number describes all its slopes. The first slope is
 * decoded to a real value, the remaining ones are compared with it, and that value becomes alpha.
 * The output range may be adjusted next, before the magnitude of alpha decides whether the node is
 * replaced at all. The activation utility then creates the new node and moves the connections over
 * to it.
 */
#include "passes/ozm_nn_graph_transform_leakyrelu.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "passes/ozm_nn_graph_activation_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using util = ozm_nn_graph_activation_util;

const ozm_nn_graph_pattern prelus = ozm_nn_graph_pattern::ops({OZM_NN_OP_PRELU});

// The stored code at p, as the signed or unsigned integer it is.
template <class U, class S>
int64_t code(const uint8_t* p, bool is_signed) {
    return is_signed ? static_cast<int64_t>(ozm_nn_load<S>(p)) : static_cast<int64_t>(ozm_nn_load<U>(p));
}

// The tolerance is absolute, not scaled to the size of the values.
bool near(float a, float b) { return std::fabs(a - b) <= FLT_EPSILON; }

// Whether every slope equals the first, a. Quantised slopes are one value
// exactly when they share one code, whatever the code's sign; the float
// test of numeric support reads codes as unsigned.
bool single_value(ozm_nn_tensor& t, float a) {
    // `is_tensor_single_value` answers 0 for yes.
    if (t.quantization().type == OZM_NN_QUANT_NONE) {
        return ozm_nn_tensor_util::is_tensor_single_value(&t, a) == 0;
    }
    const ozm_nn_data_storage& s = t.storage();
    const uint32_t width = t.element_size();
    const uint8_t* first = s.data + s.offset;
    // Compares raw bytes from the second element on, so a tensor of one element passes. It relies
    // on `first_value` having accepted the tensor before, which ensures data and a nonzero width.
    for (uint32_t at = width; width != 0 && at + width <= s.size; at += width) {
        if (std::memcmp(first, first + at, width) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

ozm_nn_graph_transform_leakyrelu::ozm_nn_graph_transform_leakyrelu(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_LEAKYRELU)) {}

uint32_t ozm_nn_graph_transform_leakyrelu::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                     bool& changed) {
    return visit_matches(matcher, prelus, [&](ozm_nn_sub_graph& sg) {
        // A kept PRELU also returns OK, so a separate flag tells whether a node was really
        // replaced.
        bool local = false;
        const uint32_t st = transform_subgraph(sg, graph, &local);
        changed = changed || (st == OZM_NN_STATUS_OK && local);
        return st;
    });
}

uint32_t ozm_nn_graph_transform_leakyrelu::first_value(const ozm_nn_tensor& t, float& value) {
    const ozm_nn_data_storage& s = t.storage();
    const ozm_nn_quant& q = t.quantization();
    // The quantisation kind fixes the expected element width, and the tensor's own element size
    // has to agree; otherwise the load below would read the wrong number of bytes.
    const uint32_t width = q.type == OZM_NN_QUANT_NONE || q.type == OZM_NN_QUANT_TF32 ? 4
                           : q.type == OZM_NN_QUANT_TF16                            ? 2
                           : q.type == OZM_NN_QUANT_TF8                             ? 1
                                                                                    : 0;
    if (width == 0 || width != t.element_size() || s.data == nullptr || s.size < width) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint8_t* p = s.data + s.offset;
    if (q.type == OZM_NN_QUANT_NONE) {
        value = ozm_nn_load<float>(p);
        return OZM_NN_STATUS_OK;
    }
    // Signedness matters: the byte 0xFE is -2 in a signed type and 254 in an unsigned one.
    const bool is_signed = ozm_nn_data_type_signed(t.data_type());
    const int64_t c = width == 1   ? code<uint8_t, int8_t>(p, is_signed)
                      : width == 2 ? code<uint16_t, int16_t>(p, is_signed)
                                   : code<uint32_t, int32_t>(p, is_signed);
    // The offset is added, not subtracted: code 130 with offset -128 and scale 0.5 gives 1.0. The
    // sum is done in 64 bits, so a large 32-bit code can't overflow it.
    value = q.scale * static_cast<float>(c + q.offset);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_leakyrelu::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                              bool* changed) {
    ozm_nn_node_base* prelu = subgraph_op_node(sg, 0, OZM_NN_OP_PRELU);
    if (prelu == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* in = prelu->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* slopes = prelu->get_port(OZM_NN_PORT_INPUT, 1);
    ozm_nn_port_base* out = prelu->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* producer = in != nullptr ? in->pair_port(0) : nullptr;
    if (in == nullptr || in->tensor() == nullptr || slopes == nullptr || slopes->tensor() == nullptr ||
        out == nullptr || out->tensor() == nullptr || producer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    float alpha = 0.0f;
    // Must run before `single_value`, both to supply alpha and to reject slopes without usable
    // data.
    uint32_t st = first_value(*slopes->tensor(), alpha);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // Differing slopes are no error; the PRELU simply stays.
    if (!single_value(*slopes->tensor(), alpha)) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_quant& q_out = out->tensor()->quantization();
    const ozm_nn_quant& q_in = in->tensor()->quantization();
    // Equal ranges suggest the output's was taken from the input, though negative values leave
    // multiplied by alpha. With both at -6 to 6 and alpha 0.1, the requested range is -0.6 to 6.
    // This comes before the magnitude test so that a PRELU that stays gets it too.
    if (q_out.min < 0.0f && near(q_out.min, q_in.min) && near(q_out.max, q_in.max)) {
        st = ozm_nn_helper::re_quantization(q_out, alpha * q_out.min, q_out.max, false);
    }
    if (std::fabs(alpha) > 1.0f) {
        return OZM_NN_STATUS_OK;
    }
    // Listed before the replacement is added, while the PRELU's output still has its own
    // consumers; `take_over` is handed this list.
    const std::vector<ozm_nn_port_base*> consumers = util::consumers(*out);
    ozm_nn_node_base* leaky = util::add_replacement(factory_, graph, OZM_NN_OP_LEAKYRELU, *prelu);
    if (leaky == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    // `st` may still hold the result of the range change, so the OR lets either failure stop the
    // rewiring.
    st |= leaky->prop_container().set_leakyrelu_alpha(alpha);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    st = util::take_over(*this, graph, *prelu, *leaky, *producer, consumers);
    if (st == OZM_NN_STATUS_OK && changed != nullptr) {
        *changed = true;
    }
    return st;
}
