#pragma once

#include <cstdint>

// The compute-array hardware blocks that run instruction streams.
enum CAL_HW_BLOCK : uint32_t {
  CAL_HW_SIGB = 0,   // data-source sequencers
  CAL_HW_LOAD = 1,
  CAL_HW_CUB = 2,    // compute units
  CAL_HW_NONLB = 3,  // non-linear unit
  CAL_HW_STORE = 4,
  CAL_HW_DMIB = 5,
  CAL_HW_NONE = 6,
};

// The role in which a resource feeds the compute units.
enum CAL_OPERAND_TYPE : uint32_t {
  CAL_OPERAND_A = 0,
  CAL_OPERAND_B = 1,
  CAL_OPERAND_C = 2,
  CAL_OPERAND_OUTPUT = 3,
  CAL_OPERAND_NONE = 4,  // CUB, NONLB, STORE and DMIB resources
};
