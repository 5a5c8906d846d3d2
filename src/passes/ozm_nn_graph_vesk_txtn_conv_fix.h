#ifndef OZM_NN_GRAPH_VESK_TXTN_CONV_FIX_H
#define OZM_NN_GRAPH_VESK_TXTN_CONV_FIX_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_node_base;

// Whether the node's output feeds a convolution or fully connected layer
// that runs on the image-major txtn kernel.
OZM_NN_EXPORT bool require_image_major_tensor(ozm_nn_node_base& node);

// On hardware 2.0 the txtn kernel writes 16-bit output: the convolutions
// reading an image-major graph input get 16-bit output tensors, and a 1x1
// max pool behind them keeps 8-bit data for consumers that cannot read
// 16 bits.
class OZM_NN_EXPORT ozm_nn_graph_vesk_txtn_conv_fix : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_vesk_txtn_conv_fix(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // The convolutions behind one graph input; outputs that are not 8-bit
    // are skipped.
    uint32_t transform_subgraph(ozm_nn_node_base* input, ozm_nn_graph_base& graph, bool& changed);
    static bool has_children_with_non_supported_16bit_op(ozm_nn_node_base& node);
};

#endif
