#pragma once

#include <cstdint>
#include <string>

// One 32-bit word of a section's binary piece that the runtime overwrites
// with a buffer address plus addend when the network is loaded. A section
// creates the record with location relative to its own piece and chunk_id 0;
// the blob assembler shifts location and sets chunk_id.
struct npu_patch_info {
  std::string symbol;  // "$_<buffer id>": the address text before its sign
  uint16_t field_width = 4;
  uint16_t bit_count = 32;
  uint16_t bit_offset = 0;
  uint32_t location = 0;
  uint32_t chunk_id = 0;
  uint32_t section_type = 0;  // npu_section_type of the creating section
  int32_t addend = 0;
};
