#pragma once

#include <cstdint>

#include "kernels/npu_data_descriptor_i.h"

// The tiling of an image-major convolution: rows of every input channel in
// TCM 1, all weights in TCM 2, output bands and biases in TCM 0. Rewritten
// by every initialize.
struct npu_conv_txtn_tiling {
  bool wide_mode = false;  // input and weights held as 16-bit values
  npu_data_descriptor_i input;
  npu_data_descriptor_i weight;
  npu_data_descriptor_i bias;
  npu_data_descriptor_i coeff;  // never filled
  npu_data_descriptor_i output;
  npu_data_descriptor_i input2;  // never filled
  uint32_t xin_slice = 0;   // TCM row width of one channel, padding included
  uint32_t yin_slice = 0;   // input rows per buffer
  uint32_t ni_slice = 0;    // input channels per buffer: all of them
  uint32_t ni_blocks = 0;
  uint32_t xout_slice = 0;  // output width rounded up to 32
  uint32_t yout_slice = 0;  // output rows per band
  uint32_t no_slice = 0;    // output channels per group: 16
  uint32_t x_blocks = 0;
  uint32_t y_blocks = 0;
  uint32_t no_blocks = 0;
  uint32_t in_channels = 0;
  uint32_t x_group = 0;        // output pixels per compute x group: 32
  uint32_t channel_group = 0;  // 16
  uint32_t in_buf_size = 0;    // bytes of one input buffer
  uint32_t row_bytes = 0;      // bytes of one TCM row of one channel
  uint32_t x_pad_extra = 0;    // right padding beyond padding x
  uint32_t x_pad_ddr = 0;      // elements at the right end of every DDR input row
  uint32_t no_aligned = 0;     // weight output channels rounded up to 32
  uint32_t right_pad = 0;      // right padding as the DMA pad record encodes it:
  uint32_t right_pattern = 0;  //   right_pad elements, right_pattern + 1 times
  uint32_t left_extra = 0;     // padding moved from the right side to the left
  bool runtime_pad = false;    // the y padding is in the input buffer itself
};
