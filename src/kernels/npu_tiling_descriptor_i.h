#pragma once

#include <cstdint>

// The tiling as the DMA builders see it: sixteen words, the first ten named
// here and the last the command iteration count of deconvolution kernels.
// The words between are filled by the kernels that use them.
struct npu_tiling_descriptor_i {
  uint32_t xin_slice = 0;
  uint32_t yin_slice = 0;
  uint32_t xout_slice = 0;
  uint32_t yout_slice = 0;
  uint32_t ni_slice = 0;
  uint32_t x_blocks = 0;
  uint32_t y_blocks = 0;
  uint32_t ni_blocks = 0;
  uint32_t no_blocks = 0;
  uint32_t ni_group = 0;  // channels per DMA block when channels are grouped
  uint32_t reserved[5] = {};
  uint32_t cmd_iterations_deconv = 0;
};
