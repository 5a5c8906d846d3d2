#ifndef OZM_NN_TENSOR_LAYOUT_H
#define OZM_NN_TENSOR_LAYOUT_H

#include <cstdint>
#include <vector>

// A logical dimension; OZM_NN_DIM_OTHER stands for any id above depth.
enum ozm_nn_tensor_shape_dim : uint32_t {
    OZM_NN_DIM_BATCH = 0,
    OZM_NN_DIM_HEIGHT = 1,
    OZM_NN_DIM_WIDTH = 2,
    OZM_NN_DIM_DEPTH = 3,
    OZM_NN_DIM_OTHER = 4,
};

// A stored order, innermost first. The accelerator's depth-32 order is
// {DEPTH, WIDTH, DEPTH, HEIGHT}: depth within a 32-wide block, width, block
// number, height.
typedef std::vector<ozm_nn_tensor_shape_dim> ozm_nn_tensor_layout;

#endif
