#ifndef OZM_NN_GRAPH_RESIZE_UTIL_H
#define OZM_NN_GRAPH_RESIZE_UTIL_H

#include <cstdint>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"

class ozm_nn_node_base;

// The output-shape formulas of the operations whose shapes the compiler
// computes. Each writes the shape of the tensor on output port 0 from the
// node's input tensors and parameters. Shapes are [batch, height, width,
// depth]. Status 5: a port, tensor, shape entry or parameter list the
// formula needs is missing; 2: an unsupported padding kind, or a parameter
// the formula cannot use (a stride below 1, an axis outside the shape, a
// result that is no 32-bit size).
namespace ozm_nn_graph_resize_util {

// The shape of the tensor on one port, or null when the port or its tensor
// is missing. Ports are looked up without growing the node.
OZM_NN_EXPORT ozm_nn_tensor_shape* port_shape(ozm_nn_node_base& node, ozm_nn_port_type type, int index);

// A size computed in 64 bits as a shape entry: 2, and `out` untouched,
// when it is no signed 32-bit value.
OZM_NN_EXPORT uint32_t store_size(int64_t value, int& out);

// Output = input 0.
OZM_NN_EXPORT uint32_t prop_input(ozm_nn_node_base& node);
// Per dimension the larger of inputs 0 and 1, so a size of 1 broadcasts.
OZM_NN_EXPORT uint32_t handle_elewise(ozm_nn_node_base& node);
// Input 0 with the sizes of every further input added on the concat axis.
OZM_NN_EXPORT uint32_t handle_concat(ozm_nn_node_base& node);
// The node's reshape list.
OZM_NN_EXPORT uint32_t handle_reshape(ozm_nn_node_base& node);
// Average and max pooling.
OZM_NN_EXPORT uint32_t handle_pooling(ozm_nn_node_base& node);
// Convolution and depthwise convolution; the weights on input 1 are
// [output depth, kernel height, kernel width, input depth].
OZM_NN_EXPORT uint32_t handle_conv(ozm_nn_node_base& node);
// The height and width the window of a convolution, depthwise convolution
// or pool gives from its input, as `handle_conv` and `handle_pooling`
// compute them; CAFFE_SAME padding sizes as SAME and NONE as VALID. Nothing
// is written to the node; 2 for any other operation.
OZM_NN_EXPORT uint32_t window_extent(ozm_nn_node_base& node, int& height, int& width);
// Input 0 with each listed axis set to 1.
OZM_NN_EXPORT uint32_t handle_squeeze(ozm_nn_node_base& node);

}  // namespace ozm_nn_graph_resize_util

#endif
