#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "runtime/host_aco.h"
#include "runtime/wyx_export.h"
#include "runtime/wyx_log.h"

struct wyx_buffer_group_list;

constexpr uint32_t WYX_MAX_THREAD_IDS = 64;

// The controller's view of one graph's compiled network.
struct wyx_network_context {
  int32_t npu_fd;
  int32_t ion_fd;
  uint64_t dsp_handle;  // 0 when closed
  uint8_t host_mode;    // 1: the driver is driven from this process
  uint32_t dsp_flags;   // bit 0 no DSP clock votes, bit 1 unsigned PD
  uint32_t* thread_ids;  // WYX_MAX_THREAD_IDS entries
  uint32_t thread_id_count;
  uint32_t network_handle;  // 0 when not loaded
  uint8_t dual;
  host_aco_container aco;
  uint32_t num_inputs;
  _wyx_buffer_v2_t* inputs;
  uint32_t num_outputs;
  _wyx_buffer_v2_t* outputs;
  wyx_memory_record blob;         // owned by the graph's allocator
  wyx_memory_record second_blob;  // dual mode: two patched copies, owned here
  uint64_t network_data_id;
  wyx_memory_record network_data;
  uint64_t intermediates_id;
  wyx_memory_record intermediates;
  uint64_t second_intermediates_id;
  wyx_memory_record second_intermediates;
  uint32_t num_prealloc_groups;
  wyx_buffer_group_list* groups;
  wyx_log_fn log_fn;
  uint32_t user_word;
};

extern "C" {

WYX_EXPORT uint32_t wyx_controller_network_init(wyx_network_context** out);
WYX_EXPORT uint32_t wyx_controller_network_deinit(wyx_network_context* ctx);
WYX_EXPORT void wyx_controller_ensure_thread_init(wyx_network_context* ctx);
WYX_EXPORT uint32_t wyx_controller_set_power_param(wyx_network_context* ctx, uint32_t level);
WYX_EXPORT uint32_t wyx_controller_set_dcvs_param(wyx_network_context* ctx, uint32_t value);
WYX_EXPORT uint32_t wyx_controller_set_log_callback_fn_ptr(wyx_network_context* ctx, wyx_log_fn fn, uint32_t user_word);
WYX_EXPORT uint32_t wyx_controller_set_log_level(wyx_network_context* ctx, int32_t level);
WYX_EXPORT uint32_t wyx_controller_get_network_id(const wyx_network_context* ctx);

}  // extern "C"

// References held on the process-wide runtime: one per context started and
// not yet ended, a failed start included.
uint32_t wyx_controller_runtime_references();
