#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_export.h"

struct os_signal;
struct wyx_network_context;

typedef void (*wyx_execute_callback)(void* user_data, uint32_t status);

// One batch of one execute request, run by an execute thread.
struct wyx_execute_job {
  wyx_network_context* ctx;
  uint32_t num_inputs;
  uint32_t num_outputs;
  _wyx_buffer_v2_t* caller_inputs;
  _wyx_buffer_v2_t* caller_outputs;
  uint32_t num_layers;
  uint32_t stats_flags;
  uint8_t* stats;
  uint32_t stats_size;
  uint32_t batch_count;
  _wyx_buffer_v2_t* net_inputs;
  _wyx_buffer_v2_t* net_outputs;
  uint32_t status;
  os_signal* done;
  wyx_execute_callback callback;
  void* user_data;
  uint8_t prepared;
};

// The caller's records of one batch.
struct wyx_batch_buffers {
  _wyx_buffer_v2_t* inputs;
  _wyx_buffer_v2_t* outputs;
};

extern "C" {

// The execute threads. The first network context started starts them and the
// last one ended stops them, while every job runs on a context: the engine
// and the contexts use each other.
WYX_EXPORT int wyx_controller_execute_init(uint32_t num_threads, uint32_t num_in_flight);
WYX_EXPORT uint32_t wyx_controller_execute_deinit(wyx_network_context* ctx);
WYX_EXPORT void wyx_controller_execute_network_async(wyx_execute_job* job);
WYX_EXPORT uint32_t wyx_controller_execute_network_batch(wyx_network_context* ctx, uint32_t num_layers,
                                                         uint32_t num_batches, uint32_t num_inputs,
                                                         uint32_t num_outputs, const wyx_batch_buffers* batches,
                                                         uint64_t* out_dsp_time_us);
WYX_EXPORT uint32_t wyx_controller_execute_network_hw(wyx_network_context* ctx, uint32_t num_layers,
                                                      uint32_t num_inputs, _wyx_buffer_v2_t* inputs,
                                                      uint32_t num_outputs, _wyx_buffer_v2_t* outputs,
                                                      wyx_execute_callback callback, void* user_data);
WYX_EXPORT uint32_t wyx_controller_full_execution_cpu(wyx_execute_job* job, wyx_network_context* ctx);
WYX_EXPORT uint32_t fill_in_buffers(wyx_network_context* ctx, const _wyx_buffer_v2_t* caller,
                                    _wyx_buffer_v2_t* network, uint32_t count, const uint32_t* buffer_ids);

}  // extern "C"
