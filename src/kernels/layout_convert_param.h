#pragma once

#include <cstdint>

#include "kernels/npu_data_descriptor_i.h"
#include "kernels/npu_kernel_enums.h"

// The tiling of the layout converter's current candidate.
struct layout_convert_param {
  // The on-chip side of each item, indexed by npu_data_type.
  npu_data_descriptor_i data[npu_data_type_count] = {};
  uint32_t xout_slice = 0;
  uint32_t yout_slice = 0;
  uint32_t ni_slice = 0;
  uint32_t x_blocks = 0;
  uint32_t y_blocks = 0;
  uint32_t ni_blocks = 0;
  uint32_t ni_group = 0;    // channels of a block: 32, or all of fewer
  uint32_t coeff_count = 0;  // values of the coefficient matrix
  uint32_t x_unit = 32;     // columns of one compute step
  uint32_t ni_unit = 32;    // channels of one depth block
};
