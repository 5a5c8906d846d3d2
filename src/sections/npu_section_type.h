#pragma once

#include <cstdint>

// The kinds of command section a layer hands to the blob assembler. The
// values are stored in every patch record and select the block of the chunk
// the assembler places the section's piece in.
enum npu_section_type : uint32_t {
  NPU_SECTION_CALCFG = 1,      // compute-array program
  NPU_SECTION_DMACFG = 2,      // DMA register image
  NPU_SECTION_CPCCMD = 3,      // command-processor program
  NPU_SECTION_EXTERN = 4,      // no section of this kind is created
  NPU_SECTION_CALDATA = 5,     // constant block of a compute-array program
  NPU_SECTION_CUSTOMDATA = 6,  // custom-command block
};
