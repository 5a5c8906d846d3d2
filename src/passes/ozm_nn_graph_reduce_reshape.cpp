/*
 * Matches single RESHAPE nodes, compares the tensors on both sides and, when they agree, joins the
 * producer to the consumers and deletes the node. The transform only drives the matcher; the
 * decision and the rewrite happen per match. Only shape and data type are compared, so a
 * difference in quantisation does not keep a node.
 */
#include "passes/ozm_nn_graph_reduce_reshape.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern reshape_pattern = ozm_nn_graph_pattern::ops({OZM_NN_OP_RESHAPE});

}  // namespace

ozm_nn_graph_reduce_reshape::ozm_nn_graph_reduce_reshape(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_REDUCE_RESHAPE)) {}

uint32_t ozm_nn_graph_reduce_reshape::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                bool& changed) {
    return visit_matches(matcher, reshape_pattern,
                         [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_reduce_reshape::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                         bool& changed) {
    ozm_nn_node_base* reshape = subgraph_op_node(sg, 0, OZM_NN_OP_RESHAPE);
    if (reshape == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_port_base* in_port = reshape->get_port(OZM_NN_PORT_INPUT, 0);
    const ozm_nn_port_base* out_port = reshape->get_port(OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* in = in_port != nullptr ? in_port->tensor() : nullptr;
    const ozm_nn_tensor* out = out_port != nullptr ? out_port->tensor() : nullptr;
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Returning OK without setting changed marks this as nothing to do. A 1x4x4x8 tensor reshaped
    // to 1x128 stays, although both hold 128 elements.
    if (in->shape() != out->shape() || in->data_type() != out->data_type()) {
        return OZM_NN_STATUS_OK;
    }
    // Deleted with its edges, so a bypass that refused leaves no consumer
    // pointing at a deleted node.
    uint32_t st = bypass_node(graph, *reshape);
    st |= remove_node(graph, reshape);
    // Set only if both steps succeeded; a true value from an earlier match is kept.
    changed = changed || st == OZM_NN_STATUS_OK;
    return st;
}
