#ifndef OZM_NN_GRAPH_REDUCE_GENERIC_H
#define OZM_NN_GRAPH_REDUCE_GENERIC_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_tensor;

// Removes NOP nodes, collapses DEQUANTIZE -> QUANTIZE and folds a
// REQUANTIZE into its producer. A producer that cannot deliver the new
// range itself gets an identity 1x1 max pool that carries it.
class OZM_NN_EXPORT ozm_nn_graph_reduce_generic : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_reduce_generic(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // Dispatches on the op of match entry 0; 5 for an empty match or
    // another op.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    uint32_t transform_dequantize_quantize(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    uint32_t transform_requantize(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    uint32_t transform_nop(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    // Whether the producer clips its output (a fused or stand-alone
    // clipping activation) or is a graph input, so that it cannot write a
    // new range by itself.
    static bool require_transform_requantize_to_maxpool(ozm_nn_node_base& producer);

private:
    // Puts a 1x1 max pool in front of input port `in` when `out` has
    // another range and the producer cannot write it itself. 5 for a
    // missing producer or tensor; the pool insertion's status otherwise.
    uint32_t carry_range(ozm_nn_graph_base& graph, ozm_nn_port_base* in, ozm_nn_tensor* out);
};

#endif
