#ifndef OZM_NN_GRAPH_BROADCAST_TENSORS_H
#define OZM_NN_GRAPH_BROADCAST_TENSORS_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Broadcasts an element-wise input that is smaller than the output: a
// constant by expanding its data, a computed input through a 1x1 max pool
// and a nearest-neighbour resize to the output's shape. An input that
// cannot be broadcast is left alone.
class OZM_NN_EXPORT ozm_nn_graph_broadcast_tensors : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_broadcast_tensors(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_graph_base& graph, ozm_nn_sub_graph& sg, bool& changed);
    // Sends constant inputs through the computed-input path too.
    void force_dynamic_boardcast(bool force);

private:
    uint32_t broadcast_input(ozm_nn_graph_base& graph, ozm_nn_node_base& node, int k, bool& changed);
    uint32_t broadcast_constant(ozm_nn_node_base& node, int k, ozm_nn_tensor* b, bool& changed);
    uint32_t broadcast_computed(ozm_nn_graph_base& graph, ozm_nn_node_base& node, int k, ozm_nn_tensor* b,
                                bool& changed);

    uint8_t force_dynamic_ = 0;
};

#endif
