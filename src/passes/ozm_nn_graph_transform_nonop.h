#ifndef OZM_NN_GRAPH_TRANSFORM_NONOP_H
#define OZM_NN_GRAPH_TRANSFORM_NONOP_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A graph input wired straight to a graph output, and to nothing else, gets
// a 1x1 max pool in between: the accelerator has to run something that
// copies the data.
class OZM_NN_EXPORT ozm_nn_graph_transform_nonop : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_nonop(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // The match is [graph input, graph output].
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
