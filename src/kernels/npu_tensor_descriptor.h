#pragma once

#include <cstdint>

#include "kernels/npu_kernel_enums.h"

// Shape and quantisation of one data item. Targets fill x = width,
// y = height, ni = channels, no = batch; for weights x and y are the
// window, ni the input and no the output channels.
struct npu_tensor_descriptor {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t ni = 0;
  uint32_t no = 0;
  npu_quantization_type quant = NPU_QUANT_FLOAT;
  int32_t offset = 0;  // zero point
  double delta = 0.0;  // scale
  float min = 0.0f;
  float max = 0.0f;
  bool is_signed = false;
  // The item lives in activation-compressed form: its buffer starts with
  // compression metadata.
  bool compressed = false;
};

// A kernel item is 16-bit when its kind is one of the 16-bit kinds.
inline bool npu_is_16bit_quant(npu_quantization_type q) {
  return q == NPU_QUANT_QMN16 || q == NPU_QUANT_TF16;
}
