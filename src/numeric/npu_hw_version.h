#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"

// Hardware generations the compiler can target.
enum npu_version : uint32_t {
  NPU_VERSION_1_1 = 1,
  NPU_VERSION_2_0 = 2,
};

// The hardware version as numeric support reads it (the cubic
// approximation picks its table sizes by it). The word itself is
// npu_hw::VERSION, which the command sections own and the target stage
// writes; this is a read-only view of that same word, bound where the word
// is defined, so numeric support needs nothing from the sections' headers.
class OZM_NN_EXPORT npu_hw_version {
 public:
  // 1 selects the hardware-1.1 behaviour (the value at load); any other value
  // selects the hardware-2.0 forms.
  static const uint32_t& VERSION;
};
