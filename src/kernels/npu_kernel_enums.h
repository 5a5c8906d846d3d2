#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "sections/npu_data_type.h"

// Names of the items in section names ("<layer>_weight_read_dma_cfg").
extern OZM_NN_EXPORT const char* const npu_data_type_names[npu_data_type_count];

// What a kernel computes; the first word of its performance-table key.
enum npu_op_type : uint32_t {
  NPU_OP_CONVOLUTION = 0,
  NPU_OP_MAX_POOL = 1,
  NPU_OP_AVERAGE_POOL = 2,
  NPU_OP_CMRN = 3,
  NPU_OP_DEPTHWISE = 4,
  NPU_OP_ELEMENTWISE_ADD = 5,
  NPU_OP_ELEMENTWISE_SUB = 6,
  NPU_OP_CONCAT = 7,
  NPU_OP_RESHAPE = 8,
  NPU_OP_SCALING = 9,
  NPU_OP_DECONV = 10,
  NPU_OP_ELEMENTWISE_MUL = 11,
  NPU_OP_UNKNOWN = 12,
};
constexpr uint32_t npu_op_type_count = 13;

// Numbered like the graph's quantisation kinds; targets hand kernels only
// TF8, TF16 and TF32.
enum npu_quantization_type : uint32_t {
  NPU_QUANT_FLOAT = 0,
  NPU_QUANT_QMN8 = 1,
  NPU_QUANT_QMN16 = 2,
  NPU_QUANT_TF8 = 3,
  NPU_QUANT_TF16 = 4,
  NPU_QUANT_TF32 = 5,
  NPU_QUANT_TF64 = 6,
};

enum npu_activation_type : uint32_t {
  NPU_ACTIVATION_NONE = 0,  // also a plain clamp
  NPU_ACTIVATION_RELU = 1,
  NPU_ACTIVATION_PRELU = 2,
  NPU_ACTIVATION_CUBIC = 3,
};

// 0 pads with the quantised zero point; the targets also pass 1 and 2.
enum npu_padding_type : uint32_t {
  NPU_PADDING_ZERO = 0,
  NPU_PADDING_CUSTOM = 1,
  NPU_PADDING_INVALID = 2,
};

enum npu_algo_config_type : uint32_t {
  NPU_ALGO_CONFIG_0 = 0,
  NPU_ALGO_CONFIG_1 = 1,
};
constexpr uint32_t npu_algo_config_count = 2;

// Keys of the tiling-parameter map. 14 to 16 carry kernel-specific values.
enum npu_param_key : uint32_t {
  NPU_PARAM_XOUT_SLICE = 0,
  NPU_PARAM_YOUT_SLICE = 1,
  NPU_PARAM_NO_SLICE = 2,
  NPU_PARAM_NI_SLICE = 3,
  NPU_PARAM_KX_SLICE = 4,
  NPU_PARAM_KY_SLICE = 5,
  NPU_PARAM_I_BUF = 6,
  NPU_PARAM_K_BUF = 7,
  NPU_PARAM_O_BUF = 8,
  NPU_PARAM_NUM_MACS = 9,
  NPU_PARAM_YIN_BLOCK = 10,
  NPU_PARAM_YCHECK = 11,
  NPU_PARAM_YOUT = 12,
  NPU_PARAM_YOUT_DDR = 13,
  NPU_PARAM_KERNEL_0 = 14,
  NPU_PARAM_KERNEL_1 = 15,
  NPU_PARAM_KERNEL_2 = 16,
};
constexpr uint32_t npu_param_key_count = 17;
constexpr uint32_t npu_param_unset = 0xFFFFFFFFu;
