#pragma once

#include <cstdint>

// The six data items every kernel describes; also the index of the item's
// DMA section and of its name in `npu_data_type_names`. The custom command
// section keeps its tensors by the same numbers.
enum npu_data_type : uint32_t {
  NPU_DATA_INPUT = 0,
  NPU_DATA_WEIGHT = 1,
  NPU_DATA_BIAS = 2,
  NPU_DATA_COEFF = 3,
  NPU_DATA_OUTPUT = 4,
  NPU_DATA_INPUT2 = 5,
};
constexpr uint32_t npu_data_type_count = 6;
