#pragma once

#include <cstdint>

#include "kernels/npu_data_descriptor_i.h"

// The tiling of the element-wise multiply kernel: both inputs as flat
// streams of blocks, each through its own channel into its own TCM.
struct npu_eltwise_mul_tiling {
  // The input, the second input or the output is 16-bit: both inputs are
  // then held as 16-bit values.
  bool wide_mode = false;
  npu_data_descriptor_i input;
  npu_data_descriptor_i weight;  // unused
  npu_data_descriptor_i bias;    // unused
  npu_data_descriptor_i coeff;   // unused
  npu_data_descriptor_i output;
  npu_data_descriptor_i input2;
  uint32_t block_size = 0;   // elements per DMA block
  uint32_t block_count = 0;  // blocks moved
  uint32_t block_count_inner = 0;  // two factors of block_count,
  uint32_t block_count_outer = 0;  // each at most 16384
  uint32_t element_count = 0;      // of one input, layout padding included
  uint32_t granule = 0;            // elements per compute step
};
