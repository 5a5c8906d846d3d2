#pragma once

#include <cstdint>

// How a deconvolution maps onto stride-1 convolutions, one per output
// phase: its own stride, the sub-tile of one phase, the sub-kernel and, for
// the kernels that slice the weights, the sub-kernels per weight slice.
struct npu_deconv_geometry {
  uint32_t stride_x = 1;
  uint32_t stride_y = 1;
  uint32_t sub_xout_slice = 0;  // xout_slice / stride_x
  uint32_t sub_yout_slice = 0;  // yout_slice / stride_y
  uint32_t sub_kx = 0;
  uint32_t sub_ky = 0;
  uint32_t phases_x = 0;
  uint32_t phases_y = 0;
};
