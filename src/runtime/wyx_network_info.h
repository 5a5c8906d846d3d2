#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "platform/wyx_memory_record.h"

// One network input or output as the compiler listed it, inputs first.
struct wyx_io_entry {
  uint32_t direction;  // 0 input, 1 output
  uint32_t node_id;
  uint32_t position;  // in the caller's order
  uint32_t buffer_id;
  uint32_t flags;  // wyx_io_entry_flag
};
static_assert(sizeof(wyx_io_entry) == 20, "io entry is 20 bytes");

enum wyx_io_entry_flag : uint32_t {
  WYX_IO_MIN_MAX_TENSORS = 1u << 0,  // travels with separate minimum and maximum
  WYX_IO_FLOAT = 1u << 1,
  WYX_IO_SOFTMAX = 1u << 4,
  WYX_IO_ARGMAX = 1u << 5,
};

// Settings flags.
constexpr uint32_t WYX_NET_POWER_SET = 1u << 0;
constexpr uint32_t WYX_NET_DCVS_SET = 1u << 1;

// A compiled network as the runtime loads it.
struct wyx_network_info {
  uint32_t network_data_id;
  wyx_memory_record network_data;
  uint32_t intermediates_id;
  wyx_memory_record intermediates;
  wyx_memory_record blob;
  uint32_t num_inputs;
  _wyx_buffer_v2_t* inputs;
  uint32_t num_outputs;
  _wyx_buffer_v2_t* outputs;
  uint32_t num_layers;  // entries of the execution sequence
  uint32_t power_level;
  uint32_t dcvs_value;
  uint32_t reserved;
  uint32_t flags;  // WYX_NET_POWER_SET, WYX_NET_DCVS_SET
  uint32_t num_io_entries;
  wyx_io_entry* io_entries;
};
