#ifndef OZM_NN_GRAPH_TRANSFORM_CUBIC_H
#define OZM_NN_GRAPH_TRANSFORM_CUBIC_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A sigmoid, tanh, swish, hard swish or leaky ReLU that no producer took
// over becomes an operation that only applies it: a 1x1 max pool for 16-bit
// data, an element-wise multiplication by one for 8-bit data.
class OZM_NN_EXPORT ozm_nn_graph_transform_cubic : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_cubic(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // 2 unless input and output are both TF16 or both TF8.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);

private:
    uint32_t pool_form(ozm_nn_graph_base& graph, ozm_nn_node_base& activation, ozm_nn_fused_activation fused,
                       ozm_nn_port_base& producer, const std::vector<ozm_nn_port_base*>& consumers);
    uint32_t multiply_form(ozm_nn_graph_base& graph, ozm_nn_node_base& activation, ozm_nn_fused_activation fused,
                           ozm_nn_port_base& producer, const std::vector<ozm_nn_port_base*>& consumers);
};

#endif
