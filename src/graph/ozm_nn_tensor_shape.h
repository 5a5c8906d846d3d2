#ifndef OZM_NN_TENSOR_SHAPE_H
#define OZM_NN_TENSOR_SHAPE_H

#include <vector>

// Dimension sizes, outermost first: batch, height, width, depth.
typedef std::vector<int> ozm_nn_tensor_shape;

#endif
