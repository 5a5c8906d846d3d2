#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"

// Hardware generations the compiler can target.
enum npu_version : uint32_t {
  NPU_VERSION_1_1 = 1,
  NPU_VERSION_2_0 = 2,
};

// The hardware version on its own, below the other accelerator parameters,
// for numeric support: the cubic approximation reads it. npu_hw derives
// from this class, so npu_hw::VERSION names this one word.
class OZM_NN_EXPORT npu_hw_version {
 public:
  // 1 selects the hardware-1.1 behaviour (the value at load); any other value
  // selects the hardware-2.0 forms.
  static uint32_t VERSION;
};
