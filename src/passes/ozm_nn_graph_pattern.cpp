/*
 * Builds pattern trees from plain arguments; the sub-patterns are moved into the new node, so a
 * tree owns its inputs and can be nested in one expression.
 */
#include "passes/ozm_nn_graph_pattern.h"

#include <utility>

ozm_nn_graph_pattern ozm_nn_graph_pattern::ops(std::initializer_list<ozm_nn_op_type> op_types,
                                               std::vector<ozm_nn_graph_pattern> inputs) {
    ozm_nn_graph_pattern p;
    for (ozm_nn_op_type op : op_types) {
        p.alternatives.push_back({OZM_NN_NODE_OP, op});
    }
    p.inputs = std::move(inputs);
    return p;
}

ozm_nn_graph_pattern ozm_nn_graph_pattern::node(uint32_t node_type, uint32_t op_type,
                                                std::vector<ozm_nn_graph_pattern> inputs) {
    ozm_nn_graph_pattern p;
    p.alternatives.push_back({node_type, op_type});
    p.inputs = std::move(inputs);
    return p;
}

// Relies on node's defaults: op type NOP and no inputs to match.
ozm_nn_graph_pattern ozm_nn_graph_pattern::constant() { return node(OZM_NN_NODE_CONSTANT_DATA); }
