#ifndef OZM_NN_GRAPH_FOLD_CUBIC_H
#define OZM_NN_GRAPH_FOLD_CUBIC_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Fuses a sigmoid, tanh, swish, hard swish or leaky ReLU into the
// convolution, deconvolution, fully connected layer or max pool producing
// its input, which then applies it through the non-linear unit.
class OZM_NN_EXPORT ozm_nn_graph_fold_cubic : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_cubic(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // A match is [producer, activation]. An 8-bit max pool is left for the
    // stand-alone form (0, no change); a producer output that is not TF8,
    // TF16 or TF32 cannot be approximated (2). A producer whose output
    // other nodes read too is left alone: they must not see the activation.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool* changed);
};

#endif
