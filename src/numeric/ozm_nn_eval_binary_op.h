#ifndef OZM_NN_EVAL_BINARY_OP_H
#define OZM_NN_EVAL_BINARY_OP_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor.h"

typedef double (*ozm_nn_binary_fn)(float, float);

// dst[i] = fn(dst[i], src[j]) over unpadded four-entry float tensors with
// equal innermost sizes: j = i when all sizes agree, i mod |src| when src's
// outer sizes are all 1. 2 for other types, layouts or shapes; 1 for
// missing data or a byte size that does not match the layout; 5 without
// an operator.
OZM_NN_EXPORT uint32_t eval_binary_op(ozm_nn_tensor& dst, const ozm_nn_tensor& src,
                                      ozm_nn_binary_fn fn);
// a + b and a * b in double precision.
OZM_NN_EXPORT double add_func(float a, float b);
OZM_NN_EXPORT double mul_func(float a, float b);

#endif
