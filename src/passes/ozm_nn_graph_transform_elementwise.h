#ifndef OZM_NN_GRAPH_TRANSFORM_ELEMENTWISE_H
#define OZM_NN_GRAPH_TRANSFORM_ELEMENTWISE_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_node_base;

// Turns an element-wise add, subtract or multiply of n > 2 inputs into a
// chain N(x0, x1) -> M(., x2) -> ... -> M(., x(n-1)) of two-input nodes.
// For add and subtract each M weights its first operand 1.0 and its second
// with the coefficient that input had on N.
class OZM_NN_EXPORT ozm_nn_graph_transform_elementwise : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_elementwise(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // Nodes of at most two inputs are left alone (0, changed not set). 5 for
    // an add or subtract whose coefficient list has no entry for an input.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    // A new two-input node of N's op in the graph, with an output tensor
    // "elementwise_op" like N's; null when N has no output tensor or no node
    // can be made.
    ozm_nn_node_base* create_elementwise_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node);
};

#endif
