#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"

// Hardware generations the compiler can target.
enum npu_version : uint32_t {
  NPU_VERSION_1_1 = 1,
  NPU_VERSION_2_0 = 2,
};

// Process-wide accelerator parameters. The compiler's target stage writes
// them once per compile, before any kernel or instruction exists; from then
// on everything else only reads them.
class OZM_NN_EXPORT npu_hw {
 public:
  // 1 selects the hardware-1.1 behaviour (the value at load); any other value
  // selects the hardware-2.0 forms.
  static uint32_t VERSION;
};
