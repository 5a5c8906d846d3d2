#ifndef OZM_NN_GRAPH_FOLD_CONV_H
#define OZM_NN_GRAPH_FOLD_CONV_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Folds CONV2D -> QUANTIZE -> BIAS_ADD -> REQUANTIZE -> RELU into one
// convolution with a fused ReLU: the bias constant becomes its bias input
// and the ReLU's output tensor its output.
class OZM_NN_EXPORT ozm_nn_graph_fold_conv : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_conv(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // A convolution whose bias input is already connected is declined: the
    // match is left exactly as it was and changed is not set.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
