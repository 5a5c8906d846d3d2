#pragma once

#include <cstdint>
#include <vector>

// The layout of one stored dimension of a custom operation's tensor.
struct npu_custom_layout_per_dim {
  int32_t dim_index = 0;   // the dimension this entry describes
  int32_t left_pad = 0;    // elements of padding before the valid data
  int32_t valid_size = 0;  // valid elements
  int32_t stride = 0;      // distance between elements of the next dimension
};

// One input or output of an operation the firmware carries out itself, as
// the custom-command block describes it to the firmware.
struct npu_custom_tensor {
  uint32_t id = 0;
  bool valid = false;  // the slot holds a tensor
  uint32_t type = 0;   // element type
  std::vector<uint32_t> shape;
  uint32_t quant_type = 0;
  int32_t quant_offset = 0;
  float quant_scale = 0.0f;
  std::vector<npu_custom_layout_per_dim> layout;
  uint32_t mem_size = 0;  // bytes in memory
  // The buffer's symbolic address, "$_<buffer id>" optionally followed by a
  // sign and a byte count. A section that stores the tensor keeps its own
  // copy of the text and points here at it.
  const char* mem_addr_name = nullptr;
  uint32_t mem_buffer_id = 0;  // the buffer id of the symbolic address
  // The byte offset inside the buffer; the runtime adds the buffer's address
  // when it patches the block.
  uint32_t mem_addr = 0;
};
