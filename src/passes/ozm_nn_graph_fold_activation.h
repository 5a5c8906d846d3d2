#ifndef OZM_NN_GRAPH_FOLD_ACTIVATION_H
#define OZM_NN_GRAPH_FOLD_ACTIVATION_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Makes a RELU, RELUX or CLAMP behind a convolution-like, element-wise or
// pooling layer that layer's fused activation: the layer takes over the
// activation's output tensor and consumers.
class OZM_NN_EXPORT ozm_nn_graph_fold_activation : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_activation(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);
};

#endif
