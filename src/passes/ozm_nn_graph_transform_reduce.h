#ifndef OZM_NN_GRAPH_TRANSFORM_REDUCE_H
#define OZM_NN_GRAPH_TRANSFORM_REDUCE_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A mean or max reduction over height and width becomes an average or max
// pool over that window. Other reductions stay.
class OZM_NN_EXPORT ozm_nn_graph_transform_reduce : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_reduce(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);
};

#endif
