#pragma once

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_data_descriptor_i.h"
#include "kernels/npu_kernel_enums.h"

// The geometry of a per-channel layer as the family sees it.
struct ti_kernel_layer_param {
  uint32_t in_x = 0;
  uint32_t in_y = 0;
  uint32_t out_x = 0;  // the extent the kernel computes
  uint32_t out_y = 0;
  uint32_t k_x = 0;  // window
  uint32_t k_y = 0;
  uint32_t dilation_x = 1;
  uint32_t dilation_y = 1;
  uint32_t k_ext_x = 0;  // dilated window, 1 + dilation * (k - 1)
  uint32_t k_ext_y = 0;
  uint32_t rate_x = 1;  // output columns and rows per input column and row
  uint32_t rate_y = 1;
  uint32_t ni_unit = 0;   // 32: the channel slice of every candidate
  uint32_t num_macs = 0;  // lanes per compute unit in the current mode
  uint32_t ni_lanes = 0;  // channels consumed per compute step
  uint32_t mac_mode = 0;  // 1 normal, 2 MAC16; 0 before the first derivation
  uint32_t ni_aligned = 0;
  uint32_t bias_bytes = 0;  // output buffers start behind the bias
  uint8_t input_signed = 0;
  npu_data_descriptor_i data[npu_data_type_count];
  uint8_t initialized = 0;
};

// The tiling of the current candidate.
struct ti_kernel_tiled_param {
  uint32_t ni_slice = 0;
  uint32_t xin_slice = 0;
  uint32_t yin_slice = 0;
  uint32_t xout_slice = 0;
  uint32_t yout_slice = 0;
  uint32_t y_check = 0;  // output rows one input band yields
  uint32_t ni_blocks = 0;
  uint32_t xout_blocks = 0;
  uint32_t ddr_yout = 0;  // output rows written to memory
  uint32_t yout = 0;      // output rows computed
  uint32_t yin_blocks = 0;
  uint32_t yout_blocks = 0;
  uint32_t ni_in_slice = 0;  // compute steps per tile along the channels
  uint32_t i_buf = 0;
  uint32_t o_buf = 0;
  uint32_t o_rounds = 0;  // rounds of o_buf output tiles
};

// The buffer counts the search found.
struct npu_ti_kernel_buf_info {
  uint32_t i_buf = 0;
  uint32_t o_buf = 0;
  uint32_t unused = 0;
  uint32_t k_buf = 0;
};

OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ti_kernel_tiled_param& t);
