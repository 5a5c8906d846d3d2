#ifndef OZM_NN_GRAPH_REDUCE_RESHAPE_H
#define OZM_NN_GRAPH_REDUCE_RESHAPE_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Removes a RESHAPE that changes neither the shape nor the data type.
class OZM_NN_EXPORT ozm_nn_graph_reduce_reshape : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_reduce_reshape(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // A reshape that does change something is left alone (0, changed not
    // set).
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
