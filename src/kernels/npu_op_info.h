#pragma once

#include <cstdint>

// The layer key under which the performance tables store tunings.
struct npu_op_info {
  uint32_t op = 0;  // npu_op_type
  uint32_t input[3] = {};   // x, y, ni
  uint32_t output[3] = {};  // x, y, ni
  uint32_t kernel[4] = {};  // x, y, ni, no
  uint32_t stride[2] = {};
  uint32_t padding[2] = {};
  // input kind << 6 | weight kind << 3 | output kind; kernels may add bits.
  uint64_t quant = 0;
};
