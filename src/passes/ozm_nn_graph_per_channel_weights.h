#ifndef OZM_NN_GRAPH_PER_CHANNEL_WEIGHTS_H
#define OZM_NN_GRAPH_PER_CHANNEL_WEIGHTS_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Re-expresses weights quantised per output channel with one per-tensor
// quantisation (8-bit when the channel scales agree, else 16-bit) and turns
// the bias into float data, since the convolution kernels take one weight
// scale.
class OZM_NN_EXPORT ozm_nn_graph_per_channel_weights : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_per_channel_weights(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // Per-tensor weights are left alone (0, changed not set). 2 when the
    // channels have no per-tensor counterpart; a failure after the weights
    // were replaced leaves them replaced.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    // Without values the replacement weights and bias have no storage: the
    // requantisation of every weight is what a compile pays for, not a
    // judgement of support.
    void set_values_needed(bool needed) override { values_needed_ = needed; }

private:
    bool values_needed_ = true;
};

#endif
