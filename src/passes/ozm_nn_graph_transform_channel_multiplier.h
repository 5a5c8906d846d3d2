#ifndef OZM_NN_GRAPH_TRANSFORM_CHANNEL_MULTIPLIER_H
#define OZM_NN_GRAPH_TRANSFORM_CHANNEL_MULTIPLIER_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_tensor;

// A depthwise convolution over one input channel with a channel multiplier
// M is an ordinary convolution with M output channels: weights
// [1, kh, kw, M] are relabelled [M, kh, kw, 1] without moving data.
class OZM_NN_EXPORT ozm_nn_graph_transform_channel_multiplier : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_channel_multiplier(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);

    // Swaps shape entries 0 and 3 of a tensor in which one of the two is 1,
    // and relabels its layout to match: the data does not move, and each
    // layout entry keeps a size within its extent. 5 when neither entry is
    // 1 or the layout lacks one of the two dimensions.
    static uint32_t swap_batch_and_depth(ozm_nn_tensor& t);
};

#endif
