#ifndef OZM_NN_GRAPH_TRANSFORM_CONCAT_H
#define OZM_NN_GRAPH_TRANSFORM_CONCAT_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Shapes the graph around concatenations for the accelerator, which has its
// producers write straight into slices of the concatenation's output:
// nested concatenations become one; an input whose producer cannot write
// into a slice gets a 1x1 max pool; the channel padding that the depth-32
// layout leaves between inputs (the bubbles) is squeezed out again by a 1x1
// convolution; a concatenation feeding a graph output gets a pool in
// between.
class OZM_NN_EXPORT ozm_nn_graph_transform_concat : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_concat(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);

    uint32_t merge_concats(ozm_nn_graph_base& graph, bool& changed);
    // Replaces concat by one concatenation whose inputs are concat's, each
    // concatenation input (read by concat alone) replaced by its own inputs
    // in order. Everything is checked before the first edit.
    uint32_t merge_concat(ozm_nn_graph_base& graph, ozm_nn_node_base& concat, bool& changed);
    // Whether the producer can write its output straight into the slice.
    static bool does_ancestor_support_concat(ozm_nn_node_base& producer);
    // The concatenation's only reader is a bubble convolution made before.
    static bool is_bubble_removed(ozm_nn_node_base& concat);
};

#endif
