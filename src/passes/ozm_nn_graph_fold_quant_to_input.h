#ifndef OZM_NN_GRAPH_FOLD_QUANT_TO_INPUT_H
#define OZM_NN_GRAPH_FOLD_QUANT_TO_INPUT_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_tensor;

// Absorbs a QUANTIZE right after a graph input: the input delivers the
// quantised data from then on, and its io property records the fold.
class OZM_NN_EXPORT ozm_nn_graph_fold_quant_to_input : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_quant_to_input(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);

    // What a graph input or output takes over from the (de)quantisation
    // folded into it: the folded node's id, `kind` in the first word of its
    // io property, and for `t` the data type, shape and quantisation of
    // `from` (an incomplete one only lends its kind and signedness, over t's
    // own range). The io property's status.
    static uint32_t absorb(ozm_nn_node_base& io_node, const ozm_nn_node_base& folded, uint32_t kind, ozm_nn_tensor& t,
                           const ozm_nn_tensor& from);
};

#endif
