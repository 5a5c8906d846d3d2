#include "passes/ozm_nn_graph_fold_cubic.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "passes/ozm_nn_graph_activation_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

const pattern folded = pattern::ops(
    {OZM_NN_OP_SIGMOID, OZM_NN_OP_TANH, OZM_NN_OP_SWISH, OZM_NN_OP_HSWISH, OZM_NN_OP_LEAKYRELU},
    {pattern::ops({OZM_NN_OP_CONV2D, OZM_NN_OP_DECONV, OZM_NN_OP_FULLY_CONNECTED, OZM_NN_OP_MAXPOOL})});

}  // namespace

ozm_nn_graph_fold_cubic::ozm_nn_graph_fold_cubic(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_CUBIC)) {}

uint32_t ozm_nn_graph_fold_cubic::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) {
    return visit_matches(matcher, folded, [&](ozm_nn_sub_graph& sg) {
        bool match_changed = false;
        const uint32_t st = transform_subgraph(sg, graph, &match_changed);
        changed = changed || match_changed;
        return st;
    });
}

uint32_t ozm_nn_graph_fold_cubic::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool* changed) {
    ozm_nn_node_base* producer = subgraph_op_node(sg, 0, -1);
    ozm_nn_node_base* activation = subgraph_op_node(sg, 1, -1);
    ozm_nn_fused_activation fused = OZM_NN_ACTIVATION_NONE;
    if (producer == nullptr || activation == nullptr ||
        !ozm_nn_graph_activation_util::cubic_activation(activation->op_type(), fused)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_port_base* out = producer->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr || out->tensor() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_quant q = out->tensor()->quantization();
    // The producer's other readers must keep seeing its output without the
    // activation; the stand-alone form handles that case.
    if (out->pair_count() != 1 || producer->children().size() != 1) {
        return OZM_NN_STATUS_OK;
    }
    if (producer->type() == OZM_NN_NODE_OP && producer->op_type() == OZM_NN_OP_MAXPOOL && q.type == OZM_NN_QUANT_TF8) {
        return OZM_NN_STATUS_OK;
    }
    if (q.type != OZM_NN_QUANT_TF8 && q.type != OZM_NN_QUANT_TF16 && q.type != OZM_NN_QUANT_TF32) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    producer->append_combined_id(activation->id());
    uint32_t st = ozm_nn_graph_activation_util::set_cubic(producer->prop_container(), *activation, fused, q);
    st |= disconnect_nodes(graph, *activation, *activation);
    if (changed != nullptr) {
        *changed = true;
    }
    return st;
}
