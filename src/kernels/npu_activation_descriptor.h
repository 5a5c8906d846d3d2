#pragma once

#include <cstdint>

#include "numeric/npu_cubic_descriptor.h"

// The activation and output requantisation of a layer, copied whole from
// the target.
struct npu_activation_descriptor {
  uint32_t type = 0;  // npu_activation_type
  uint32_t m = 0;     // multiplier
  uint32_t p = 0;     // shift
  uint32_t k = 0;     // first rounding value of the non-linear unit
  npu_cubic_descriptor cubic{};
};
