#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_export.h"

struct wyx_network_context;

// One execution's private set of io buffers, allocated and mapped.
struct wyx_buffer_group {
  _wyx_buffer_v2_t* inputs;
  _wyx_buffer_v2_t* outputs;
};

struct wyx_buffer_group_slot {
  uint8_t in_use;
  wyx_buffer_group* group;
};

// Pool of preallocated groups of one loaded network; a count of 0 means
// every acquire allocates and every release frees.
//
// The count comes from the caller's configuration or from a serialised
// network, so it is bounded: each group holds device memory for every input
// and output, and an execution takes one group per batch.
constexpr uint32_t WYX_MAX_BUFFER_GROUPS = 256;

struct wyx_buffer_group_list {
  uint32_t group_count;
  void* mutex;       // guards slots
  void* free_groups;  // counting semaphore, initial value group_count
  wyx_network_context* ctx;
  uint32_t input_count;
  uint32_t output_count;
  const _wyx_buffer_v2_t* input_desc;
  const _wyx_buffer_v2_t* output_desc;
  wyx_buffer_group_slot* slots;
};

extern "C" {

WYX_EXPORT uint32_t wyx_create_buffer_group_list(wyx_network_context* ctx, uint32_t group_count, uint32_t input_count,
                                                 const _wyx_buffer_v2_t* input_desc, uint32_t output_count,
                                                 const _wyx_buffer_v2_t* output_desc, wyx_buffer_group_list** out);
WYX_EXPORT uint32_t wyx_buffer_group_acquire(wyx_buffer_group_list* list, wyx_buffer_group** out);
WYX_EXPORT uint32_t wyx_buffer_group_release(wyx_buffer_group_list* list, wyx_buffer_group* group);
WYX_EXPORT uint32_t wyx_destroy_buffer_group_list(wyx_buffer_group_list* list);

}  // extern "C"
