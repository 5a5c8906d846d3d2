#ifndef OZM_NN_GRAPH_TRANSFORM_DEPTH2SPACE_DECONV_H
#define OZM_NN_GRAPH_TRANSFORM_DEPTH2SPACE_DECONV_H

#include <cstdint>

#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_quant;
struct ozm_nn_padding;

// Whether the tensor is stored as four layout entries, innermost first
// output channel, input channel, kernel column, kernel row.
OZM_NN_EXPORT bool is_channel_major(const ozm_nn_tensor& t);

// A CONV2D with a zero (or no) bias whose output goes to a DEPTH2SPACE of
// block r becomes one DECONV of stride r: the kernel is flipped, r times
// larger in each direction, and the convolution's r x r channel groups
// serve the kernel positions of each remainder.
class OZM_NN_EXPORT ozm_nn_graph_transform_depth2space_deconv : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_depth2space_deconv(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // The match is [convolution, depth-to-space].
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph);

    // Every f32 value within FLT_EPSILON of zero (an empty storage is zero).
    static bool is_zero_bias(const ozm_nn_tensor& bias);
    static bool is_channel_major(const ozm_nn_tensor& t);
    // The leading padding of a convolution; 2 for custom padding that is
    // not the same on both sides, 5 for an unknown type.
    static uint32_t get_original_padding(const ozm_nn_padding& padding, int w, int h, int kernel_w, int kernel_h,
                                         int other_w, int other_h, int stride_w, int stride_h, int& pad_w,
                                         int& pad_h);
    // A constant "Weights" (port 1) or "Bias" (port 2) of the source's type
    // and quantisation feeding that port of the deconvolution, stored
    // channel-major without padding; its data is not yet filled.
    uint32_t create_deconv_wb_node(ozm_nn_graph_base& graph, ozm_nn_node_base& deconv, ozm_nn_tensor& source,
                                   ozm_nn_tensor_shape& shape, int port);
    uint32_t create_deconv_wb_node(ozm_nn_graph_base& graph, ozm_nn_node_base& deconv, ozm_nn_data_type type,
                                   const ozm_nn_quant& quant, ozm_nn_tensor_shape& shape, int port);
    // 5 when the source is not channel-major or its storage does not hold
    // its layout.
    static uint32_t generate_deconv_weights_data(ozm_nn_node_base& deconv, ozm_nn_tensor& weights, int r);
    static uint32_t generate_deconv_bias_data(ozm_nn_node_base& deconv);
};

#endif
