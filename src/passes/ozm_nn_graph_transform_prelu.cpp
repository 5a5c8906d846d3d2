#include "passes/ozm_nn_graph_transform_prelu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"

namespace {

const ozm_nn_graph_pattern prelus = ozm_nn_graph_pattern::ops({OZM_NN_OP_PRELU});

constexpr float kUint16Steps = 65535.0f;

bool is_concat(const ozm_nn_node_base& n) { return n.type() == OZM_NN_NODE_OP && n.op_type() == OZM_NN_OP_CONCAT; }

// The 16-bit range that keeps the input's step and starts at the output's
// lowest value.
ozm_nn_quant widened(const ozm_nn_quant& q_in, const ozm_nn_quant& q_out) {
    ozm_nn_quant n;
    n.type = OZM_NN_QUANT_TF16;
    n.is_signed = q_in.is_signed;
    n.min = q_out.scale * static_cast<float>(q_out.qmin + q_out.offset);
    n.max = n.min + kUint16Steps * q_in.scale;
    ozm_nn_quant::kind_range(OZM_NN_QUANT_TF16, n.is_signed, n.qmin, n.qmax);
    n.scale = (n.max - n.min) / kUint16Steps;
    n.offset = ozm_nn_helper::quant_offset(n.min, n.max, n.qmin, n.qmax, n.scale);
    return n;
}

ozm_nn_data_type sixteen_bit(bool is_signed) { return is_signed ? OZM_NN_DATA_INT16 : OZM_NN_DATA_UINT16; }

}  // namespace

ozm_nn_graph_transform_prelu::ozm_nn_graph_transform_prelu(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_PRELU)) {}

uint32_t ozm_nn_graph_transform_prelu::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                 bool& changed) {
    return visit_matches(matcher, prelus, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_transform_prelu::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                          bool& changed) {
    ozm_nn_node_base* prelu = subgraph_op_node(sg, 0, OZM_NN_OP_PRELU);
    if (prelu == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* in = prelu->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* out = prelu->get_port(OZM_NN_PORT_OUTPUT, 0);
    auto* producer = static_cast<ozm_nn_node_base*>(ozm_nn_helper::get_connected_node(*prelu, OZM_NN_PORT_INPUT, 0));
    if (in == nullptr || in->tensor() == nullptr || out == nullptr || out->tensor() == nullptr || producer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const bool before = producer->type() == OZM_NN_NODE_INPUT || producer->type() == OZM_NN_NODE_CONSTANT_DATA ||
                        is_concat(*producer);
    bool after = false;
    for (const ozm_nn_node_base* child : prelu->children()) {
        if (child == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        after = after || child->type() == OZM_NN_NODE_OUTPUT || is_concat(*child);
    }
    ozm_nn_tensor* o = out->tensor();
    // Copies: the pools inserted below take the ranges these tensors have
    // before they are re-derived.
    const ozm_nn_quant q_in = in->tensor()->quantization();
    const ozm_nn_quant q_out = o->quantization();
    if (!ozm_nn_helper::is_quant_complete(q_in) || !ozm_nn_helper::is_quant_complete(q_out)) {
        return OZM_NN_STATUS_OK;
    }
    const bool same = ozm_nn_helper::is_same_range(q_in, q_out);
    ozm_nn_graph_transform_helper helper(factory_);
    const bool pool_after = q_out.type == OZM_NN_QUANT_TF8 || after;

    if (q_in.type == OZM_NN_QUANT_TF16) {
        if (same && std::fabs(q_in.min + q_in.max) < FLT_EPSILON) {
            return OZM_NN_STATUS_OK;
        }
        const float m = std::max({std::fabs(q_in.min), std::fabs(q_in.max), std::fabs(q_out.min), std::fabs(q_out.max)});
        uint32_t st = before ? helper.insert_1x1_maxpool(graph, *in) : OZM_NN_STATUS_OK;
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
        if (pool_after) {
            st = helper.insert_1x1_maxpool_after(graph, *out);
            if (st != OZM_NN_STATUS_OK) {
                return st;
            }
            if (q_out.type == OZM_NN_QUANT_TF8) {
                o->quantization().type = OZM_NN_QUANT_TF16;
                o->set_data_type(sixteen_bit(q_out.is_signed));
            }
        }
        ozm_nn_port_base* peer = in->pair_port(0);
        if (peer != nullptr && peer->tensor() != nullptr) {
            ozm_nn_helper::re_quantization(peer->tensor()->quantization(), -m, m, false);
        }
        ozm_nn_helper::re_quantization(o->quantization(), -m, m, false);
        changed = true;
        return OZM_NN_STATUS_OK;
    }

    if (same) {
        return OZM_NN_STATUS_OK;
    }
    const ozm_nn_quant n = widened(q_in, q_out);
    const uint32_t st = pool_after ? helper.insert_1x1_maxpool_after(graph, *out) : OZM_NN_STATUS_OK;
    o->set_data_type(sixteen_bit(n.is_signed));
    o->quantization() = n;
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    changed = true;
    return OZM_NN_STATUS_OK;
}
