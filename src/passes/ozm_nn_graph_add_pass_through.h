#ifndef OZM_NN_GRAPH_ADD_PASS_THROUGH_H
#define OZM_NN_GRAPH_ADD_PASS_THROUGH_H

#include <cstdint>
#include <set>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_node_base;

// Puts an identity 1x1 max pool (an identity 1x1 convolution for an
// image-major input) in front of element-wise inputs the kernels cannot
// read directly: a graph input or constant feeding an add or subtract, a
// tensor two adds or subtracts read, a tensor a graph output reads too, and
// one stored pixel by pixel (the output of an image-major convolution with
// more than 32 channels, or of an activation over it), since these kernels
// pair their inputs in stored order and other producers store 32-channel
// blocks.
class OZM_NN_EXPORT ozm_nn_graph_add_pass_through : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_add_pass_through(ozm_nn_factory& factory);

    // Works off the producers read by several adds or subtracts after the
    // last match.
    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);

private:
    uint32_t split_shared_producers(ozm_nn_graph_base& graph, bool& changed);

    // Collected during one run; empty between runs.
    std::set<ozm_nn_node_base*> shared_producers_;
};

#endif
