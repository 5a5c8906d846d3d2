#ifndef OZM_NN_GRAPH_TRANSFORM_PRELU_H
#define OZM_NN_GRAPH_TRANSFORM_PRELU_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Prepares a PRELU for the accelerator's PReLU kernel: 16-bit data with one
// range on both sides. Identity 1x1 max pools before and after it keep the
// quantisation its neighbours see where that must not change (graph inputs,
// constants, concatenations, graph outputs, 8-bit readers).
class OZM_NN_EXPORT ozm_nn_graph_transform_prelu : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_prelu(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
