#ifndef OZM_NN_GRAPH_TRANSFORM_RELU_H
#define OZM_NN_GRAPH_TRANSFORM_RELU_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A RELU, CLAMP or RELUX that no earlier pass could fold becomes a 1x1 max
// pool carrying it as fused activation.
class OZM_NN_EXPORT ozm_nn_graph_transform_relu : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_relu(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);
};

#endif
