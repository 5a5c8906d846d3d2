#ifndef OZM_NN_GRAPH_ADD_ZERO_BIAS_H
#define OZM_NN_GRAPH_ADD_ZERO_BIAS_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Gives a convolution, depthwise convolution or deconvolution without a
// bias tensor a zero constant bias, one value per output channel, so that
// every later stage can rely on the bias input.
class OZM_NN_EXPORT ozm_nn_graph_add_zero_bias : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_add_zero_bias(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // A layer that has a bias tensor is left alone (0, changed not set).
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    // The constant "inserted_bias" of shape [1, 1, 1, output channels] on the
    // node's bias port. 5 for a missing port or weight tensor, or weights
    // that are not four-dimensional; 1 when a node or tensor cannot be made.
    uint32_t insert_zero_bias(ozm_nn_graph_base& graph, ozm_nn_node_base& node);
};

#endif
