#ifndef OZM_NN_GRAPH_TRANSFORM_BATCHNORM_H
#define OZM_NN_GRAPH_TRANSFORM_BATCHNORM_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A batch normalisation no convolution took in becomes a 1x1 depthwise
// convolution: the scale is its weights, the shift its bias. The weights
// are [channels, 1, 1, 1], one multiplier per channel, the shape depthwise
// weights have.
class OZM_NN_EXPORT ozm_nn_graph_transform_batchnorm : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_batchnorm(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);
    // The depthwise convolution in the graph with bn's id and name, unit
    // stride and dilation and zero custom padding; null on failure.
    ozm_nn_node_base* create_depthconv_from_bn(ozm_nn_node_base& bn, ozm_nn_graph_base& graph);
};

#endif
