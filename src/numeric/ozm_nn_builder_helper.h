#ifndef OZM_NN_BUILDER_HELPER_H
#define OZM_NN_BUILDER_HELPER_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_prop_types.h"
#include "graph/ozm_nn_tensor_shape.h"

// Padding and output shapes of convolutions and transposed convolutions.
// Shapes and dims lists are (batch, height, width, depth); every operation
// answers 5 unless each holds exactly four values.
class OZM_NN_EXPORT ozm_nn_builder_helper {
public:
    ozm_nn_builder_helper() = delete;

    // Fills pad's pairs by its type: zeros for NONE and VALID, the SAME or
    // CAFFE_SAME split of height and width, CUSTOM kept (5 without four
    // pairs); 5 for UNKNOWN, invalid types and zero or negative strides.
    static uint32_t compute_conv_padding(const ozm_nn_tensor_shape& in,
                                         const ozm_nn_tensor_shape& filter,
                                         const ozm_nn_dims_info& stride,
                                         const ozm_nn_dims_info& dilation, ozm_nn_padding& pad);

    // [1, height, width, output channels]; 2 for a batch other than 1 or
    // strides, dilations or padding on batch or depth, 5 when a size would
    // be below 1 (out is written) or a stride is not positive.
    static uint32_t compute_conv_output_shape(const ozm_nn_tensor_shape& in,
                                              const ozm_nn_tensor_shape& filter,
                                              const ozm_nn_dims_info& stride,
                                              const ozm_nn_dims_info& dilation,
                                              const ozm_nn_padding& pad, ozm_nn_tensor_shape& out);

    // The padding of a transposed convolution with a given output shape; the
    // totals may be negative.
    static uint32_t compute_deconv_padding(const ozm_nn_tensor_shape& in,
                                           const ozm_nn_tensor_shape& filter,
                                           const ozm_nn_dims_info& stride,
                                           const ozm_nn_dims_info& dilation,
                                           const ozm_nn_tensor_shape& out, ozm_nn_padding& pad);
};

#endif
