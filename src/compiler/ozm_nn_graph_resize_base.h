#ifndef OZM_NN_GRAPH_RESIZE_BASE_H
#define OZM_NN_GRAPH_RESIZE_BASE_H

#include <cstdint>

#include "compiler/ozm_nn_graph_resize.h"

class ozm_nn_node_base;

// Walks the graph in producer-before-consumer order and recomputes each
// node's output shape from its resized inputs. Most operations use the
// shape-inference formulas. Four kinds follow a factor the graph does not
// store (a resize ratio, a reshape's fixed dimensions, a block size): for
// those the input shape each node had before the walk is recorded, and
// the factor is read from it and the node's still unchanged output.
//
// Status 5: a missing port, tensor or four-entry shape, a new size below
// 1, no record for a node; 2: an operation or padding it cannot resize, a
// batch or depth change, an axis outside the shape, a recorded size of 0.
class OZM_NN_EXPORT ozm_nn_graph_resize_base : public ozm_nn_graph_resize {
public:
    uint32_t graph_resize(const ozm_nn_graph* graph, ozm_nn_resize_param* param) override;

    // Graph inputs take the new height and width; constants too.
    uint32_t handle_nop(ozm_nn_node_base& node, ozm_nn_tensor_shape& new_shape);
    uint32_t handle_deconvolution(ozm_nn_node_base& node);
    // Each takes the node's input shape from before the walk.
    uint32_t handle_scaling(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded);
    uint32_t handle_pixel_shuffle(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded);
    uint32_t handle_space2depth(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded);
    uint32_t handle_reshape(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded);
    uint32_t handle_pad(ozm_nn_node_base& node);
    uint32_t handle_argmax(ozm_nn_node_base& node);
    uint32_t handle_batchnorm(ozm_nn_node_base& node);
    uint32_t handle_permute(ozm_nn_node_base& node);
};

#endif
