/*
 * Declares the C interface for running networks on the DSP: a caller opens a 64-bit handle from a
 * URI, passes that handle to the later calls, and closes it at the end. The execute calls range
 * from a plain one, through a full one that also takes the caller's own inputs and outputs, to one
 * that covers several batches. The enum and wyx_dsp_scalars supply the method number and packed
 * argument counts for wyx_dsp_skel_handle_invoke.
 */
#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_export.h"

struct remote_buf;

// The name after the question mark is that of wyx_dsp_skel_handle_invoke declared below, so the
// two have to be renamed together.
constexpr const char* WYX_DSP_SKEL_URI = "file:///libwyx_dsp_skel.so?wyx_dsp_skel_handle_invoke&_modver=1.0&_dom=gwob";

// Skeleton methods.
enum wyx_dsp_method : uint32_t {
  WYX_DSP_OPEN = 0,
  WYX_DSP_CLOSE = 1,
  WYX_DSP_SET_CLOCK = 2,
  WYX_DSP_EXECUTE = 3,
  WYX_DSP_FULL_EXECUTE = 4,
  WYX_DSP_INIT = 5,
  WYX_DSP_FULL_EXECUTE_BATCH = 6,
};

// Packs a method and its argument counts into one word, leaving the low byte zero: method 3 with 2
// inputs and 1 output gives 0x03020100. Each count must stay below 256, or its high bits run into
// the neighbouring field.
constexpr uint32_t wyx_dsp_scalars(uint32_t method, uint32_t inputs, uint32_t outputs) {
  return (method << 24) | (inputs << 16) | (outputs << 8);
}

extern "C" {

WYX_EXPORT int wyx_dsp_open(const char* uri, uint64_t* handle);
WYX_EXPORT int wyx_dsp_close(uint64_t handle);
WYX_EXPORT int wyx_dsp_skel_handle_invoke(uint64_t handle, uint32_t scalars, remote_buf* args);
WYX_EXPORT int wyx_dsp_set_clock(uint64_t handle, uint32_t level);
WYX_EXPORT int wyx_dsp_init(uint64_t handle, uint8_t open_unsigned, uint32_t max_concurrent, uint32_t max_timeout_us,
                            uint32_t flags);
WYX_EXPORT int wyx_dsp_execute(uint64_t handle, uint32_t network, uint32_t num_layers,
                               const _wyx_buffer_v2_t* inputs_to_dsp, uint32_t num_inputs,
                               const _wyx_buffer_v2_t* outputs_from_dsp, uint32_t num_outputs, uint32_t stats_flags,
                               uint8_t* stats, uint32_t stats_len, uint32_t* out_status, uint32_t total_execs,
                               uint32_t in_flight_execs);
WYX_EXPORT int wyx_dsp_full_execute(uint64_t handle, uint32_t network, uint32_t num_layers,
                                    const _wyx_buffer_v2_t* inputs, uint32_t num_inputs,
                                    const _wyx_buffer_v2_t* inputs_to_dsp, uint32_t num_inputs_to_dsp,
                                    const _wyx_buffer_v2_t* outputs_from_dsp, uint32_t num_outputs_from_dsp,
                                    const _wyx_buffer_v2_t* outputs, uint32_t num_outputs, uint32_t stats_flags,
                                    uint8_t* stats, uint32_t stats_len, uint32_t* out_status, uint32_t total_execs,
                                    uint32_t in_flight_execs);
// Each record array is flat, batch after batch, so record i of batch b lies at b *
// inputs_per_batch + i, or the same with outputs_per_batch.
WYX_EXPORT int wyx_dsp_full_execute_batch(uint64_t handle, uint32_t network, uint32_t num_layers, uint32_t num_batches,
                                          uint32_t inputs_per_batch, uint32_t outputs_per_batch,
                                          const _wyx_buffer_v2_t* inputs, const _wyx_buffer_v2_t* inputs_to_dsp,
                                          const _wyx_buffer_v2_t* outputs_from_dsp, const _wyx_buffer_v2_t* outputs,
                                          uint32_t stats_flags, uint8_t* stats, uint32_t stats_len, uint32_t log_level,
                                          uint32_t* out_status);

}  // extern "C"
