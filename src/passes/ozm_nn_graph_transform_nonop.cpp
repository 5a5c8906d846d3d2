/*
 * Finds graph outputs fed directly by a graph input and has the transform helper put an identity
 * pool on that edge. The pattern is written from the output back to its producer, while the match
 * lists the input first.
 */
#include "passes/ozm_nn_graph_transform_nonop.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"

namespace {

using pattern = ozm_nn_graph_pattern;

const pattern input_to_output = pattern::node(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP, {pattern::node(OZM_NN_NODE_INPUT)});

}  // namespace

ozm_nn_graph_transform_nonop::ozm_nn_graph_transform_nonop(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_NONOP)) {}

uint32_t ozm_nn_graph_transform_nonop::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                 bool& changed) {
    return visit_matches(matcher, input_to_output,
                         [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_transform_nonop::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                          bool& changed) {
    ozm_nn_node_base* input = subgraph_op_node(sg, 0, OZM_NN_OP_NOP);
    ozm_nn_node_base* output = subgraph_op_node(sg, 1, OZM_NN_OP_NOP);
    if (sg.size() != 2 || input == nullptr || output == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // An input with further children is left alone and reported as OK, not as an error.
    if (input->children().size() != 1) {
        return OZM_NN_STATUS_OK;
    }
    // The pool goes in front of the output's own port, so the edge is named from its consuming
    // end.
    ozm_nn_port_base* port = output->get_port(OZM_NN_PORT_INPUT, 0);
    if (port == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t st = ozm_nn_graph_transform_helper(factory_).insert_1x1_maxpool(graph, *port);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // Reached only once the pool is in place, so a failed insertion does not report a change.
    changed = true;
    return OZM_NN_STATUS_OK;
}
