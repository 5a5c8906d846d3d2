#pragma once

#include <cstdint>

#include "kernels/npu_data_descriptor_i.h"

// The tiling of the element-wise add and subtract kernel: the flat stream
// of both inputs in blocks, and the integer form of the combination.
struct npu_eltwise_tiling {
  // Inputs and coefficients are 16-bit in TCM, the bias and the
  // accumulator 32-bit.
  bool wide_mode = false;
  npu_data_descriptor_i input;
  npu_data_descriptor_i weight;  // unused
  npu_data_descriptor_i bias;
  npu_data_descriptor_i coeff;
  npu_data_descriptor_i output;
  npu_data_descriptor_i input2;  // unused: one channel reads both inputs
  uint32_t input_count = 2;  // values read per element position
  uint32_t block_size = 0;
  uint32_t block_count = 0;
  uint32_t block_count_inner = 0;  // two factors of block_count,
  uint32_t block_count_outer = 0;  // each at most 16384
  uint32_t element_count = 0;      // of one input, layout padding included
  uint32_t granule = 0;            // elements per compute step
  uint32_t bias_count = 32;
  uint32_t coeff_count = 64;  // 32 per input
  // The item (0 or 5) at the lower address, which the DMA reads first; 6
  // while unknown.
  int32_t first_input = 6;
  int32_t offset1 = 0;
  int32_t offset2 = 0;
  uint32_t coeff1 = 0;
  uint32_t coeff2 = 0;
  int32_t bias_term = 0;
  float out_scale = 0.0f;  // real value of one accumulator unit
};
