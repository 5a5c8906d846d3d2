#ifndef OZM_NN_GRAPH_PER_CHANNEL_WEIGHTS_H
#define OZM_NN_GRAPH_PER_CHANNEL_WEIGHTS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Re-expresses weights quantised per output channel with one per-tensor
// quantisation (8-bit when the channel scales agree, else 16-bit) and turns
// the bias into float data, since the convolution kernels take one weight
// scale.
class OZM_NN_EXPORT ozm_nn_graph_per_channel_weights : public ozm_nn_graph_transform_base {
public:
    // A replacement tensor and the tensor it takes its values from.
    struct values {
        const ozm_nn_tensor* from = nullptr;
        ozm_nn_tensor* to = nullptr;  // owned until it goes onto the net
        uint32_t status = 0;
    };

    explicit ozm_nn_graph_per_channel_weights(ozm_nn_factory& factory);

    // Every layer's replacements are made first, their values computed on
    // a few workers at once, then they go onto the nets in match order, as
    // one match at a time would leave them.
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
    // One layer's replacements; the bias's is absent for a float bias.
    struct layer {
        ozm_nn_node_base* node = nullptr;
        values weights;
        values bias;
        ~layer();
    };

    // The checks and the replacements of one match, without their values;
    // a layer with per-tensor weights plans nothing.
    uint32_t plan(ozm_nn_sub_graph& sg, std::vector<std::unique_ptr<layer>>& planned);
    // The values of every replacement; each keeps its own status, the
    // result is the workers' start.
    uint32_t fill_all(std::vector<std::unique_ptr<layer>>& planned);
    // The replacements onto their nets in order, up to the first whose
    // values failed.
    uint32_t apply(std::vector<std::unique_ptr<layer>>& planned, bool& changed);

    bool values_needed_ = true;
};

#endif
