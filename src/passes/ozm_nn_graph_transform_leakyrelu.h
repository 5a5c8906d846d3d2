#ifndef OZM_NN_GRAPH_TRANSFORM_LEAKYRELU_H
#define OZM_NN_GRAPH_TRANSFORM_LEAKYRELU_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_tensor;

// A PRELU whose slopes are all one value of magnitude at most 1 becomes a
// LEAKYRELU with that alpha. An output range copied from the input is
// widened down to alpha x min either way.
class OZM_NN_EXPORT ozm_nn_graph_transform_leakyrelu : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_leakyrelu(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool* changed);

    // The real value of the tensor's first element; codes of a signed data
    // type are read as signed. 5 without data or for a kind other than
    // NONE, TF8, TF16 and TF32.
    static uint32_t first_value(const ozm_nn_tensor& t, float& value);
};

#endif
