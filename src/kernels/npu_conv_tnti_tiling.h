#pragma once

#include <cstdint>

#include "kernels/npu_data_descriptor_i.h"

// The tiling of a channel-major convolution: where each item lives in TCM
// and how the layer is cut into tiles and passes. Rewritten by every
// config / initialize, so it describes the last candidate derived.
struct npu_conv_tnti_tiling {
  npu_data_descriptor_i input;
  npu_data_descriptor_i weight;
  npu_data_descriptor_i bias;   // 32-bit biases
  npu_data_descriptor_i coeff;  // PReLU coefficients, behind the biases
  npu_data_descriptor_i output;
  npu_data_descriptor_i psum;   // 32-bit partial sums
  uint32_t xin_slice = 0;
  uint32_t yin_slice = 0;
  uint32_t ni_slice = 0;   // input channels per pass
  uint32_t ni_blocks = 0;  // passes over the input channels
  uint32_t xout_slice = 0;
  uint32_t yout_slice = 0;
  uint32_t no_slice = 0;   // output channels per tile
  uint32_t x_blocks = 0;
  uint32_t y_blocks = 0;
  uint32_t no_blocks = 0;
  uint32_t kx_slice = 0;
  uint32_t ky_slice = 0;
  uint32_t kx_blocks = 0;
  uint32_t ky_blocks = 0;
  uint32_t channel_group = 0;  // channels per stored group: 32
  uint32_t num_macs = 0;       // input channels a compute unit takes per step
  uint32_t no_pad = 0;
  uint32_t ni_pad = 0;
  uint32_t mac_bytes = 0;
  uint32_t psum_count = 0;  // tile passes that leave partial sums
  uint32_t psum_loop_inner = 0;
  uint32_t psum_loop_outer = 0;
};
