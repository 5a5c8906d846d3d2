#ifndef OZM_NN_GRAPH_FOLD_QUANT_H
#define OZM_NN_GRAPH_FOLD_QUANT_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Folds a bias addition and the (re)quantisation behind a convolution,
// fully connected or depthwise layer into the layer: the bias constant
// becomes the layer's bias input and the root's output tensor the layer's
// output. A REQUANTIZE root also hands its quantisation to that tensor.
class OZM_NN_EXPORT ozm_nn_graph_fold_quant : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_quant(ozm_nn_factory& factory);

    // First form: refusals end that walk silently. Second form: a refusal
    // is returned.
    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;

    // Layer <- QUANTIZE <- BIAS_ADD <- root.
    uint32_t transform_conv_q_bias_req(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);
    // Layer <- BIAS_ADD <- root.
    uint32_t transform_conv_bias_req(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);
    // Everything is checked before the first edit, so a refusal (5 for a
    // missing node, port or tensor or a layer that already has a bias, 2 for
    // a quantisation kind without an integer range) leaves the graph as it
    // was.
    uint32_t merge_into_conv2d(ozm_nn_node_base* layer, ozm_nn_node_base* bias_add, ozm_nn_node_base* root,
                               ozm_nn_graph_base& graph, bool copy_quant);
    // Deletes the folded nodes (constants stay), recording their ids on the
    // layer.
    uint32_t remove_nodes(const std::vector<ozm_nn_node_base*>& nodes, ozm_nn_graph_base& graph,
                          ozm_nn_node_base& layer);

private:
    uint32_t fold(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, int bias_add_index, int root_index);
};

#endif
