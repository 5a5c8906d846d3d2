#ifndef OZM_NN_GRAPH_FOLD_BATCHNORM_H
#define OZM_NN_GRAPH_FOLD_BATCHNORM_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Folds a batch normalisation behind a convolution, depthwise convolution or
// deconvolution into the layer: per output channel c the weights become
// W x scale[c] and the bias B x scale[c] + shift[c]; the batch normalisation
// and its constants leave the graph.
class OZM_NN_EXPORT ozm_nn_graph_fold_batchnorm : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_batchnorm(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // A layer whose weights or bias also feed another node is declined
    // (left as it was, changed not set): folding would change that node's
    // weights too.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    // Gives the layer new weight and bias tensors with the normalisation
    // folded in; 5 for a missing port or tensor, 2 for per-channel weights
    // or scale or sizes that do not agree on the output channels, 1 for a
    // tensor that could not be made. A refusal changes nothing.
    uint32_t fold_batchnorm_into_conv(ozm_nn_node_base& layer, ozm_nn_node_base& batchnorm);
};

#endif
