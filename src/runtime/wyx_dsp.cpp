#include "runtime/wyx_dsp.h"

#include <cstring>

#include "platform/gwobrpc_api.h"
#include "runtime/wyx_controller_state.h"

namespace {

constexpr size_t kRecord = sizeof(_wyx_buffer_v2_t);

remote_buf seq(const _wyx_buffer_v2_t* records, uint32_t count) {
  return remote_buf{const_cast<_wyx_buffer_v2_t*>(records), static_cast<size_t>(count) * kRecord};
}

// Sends the buffers: the primary input, the other inputs, the primary
// output, then the in-out buffers again as outputs.
int invoke_inout(uint64_t handle, uint32_t method, uint32_t* primary, size_t primary_words, const remote_buf* inout,
                 uint32_t inout_count, uint32_t* out_status) {
  remote_buf args[16];
  uint32_t n = 0;
  args[n++] = remote_buf{primary, primary_words * sizeof(uint32_t)};
  for (uint32_t i = 0; i < inout_count; ++i) args[n++] = inout[i];
  uint32_t status = 0;
  args[n++] = remote_buf{&status, sizeof(status)};
  for (uint32_t i = 0; i < inout_count; ++i) args[n++] = inout[i];
  const int rc = wyx_dsp_skel_handle_invoke(handle, wyx_dsp_scalars(method, inout_count + 1, inout_count + 1), args);
  if (rc != 0) return rc;
  if (out_status != nullptr) *out_status = status;
  return 0;
}

}  // namespace

extern "C" {

int wyx_dsp_open(const char* uri, uint64_t* handle) {
  return g_wyx_remote.open == nullptr ? -1 : g_wyx_remote.open(uri, handle);
}

int wyx_dsp_close(uint64_t handle) { return g_wyx_remote.close == nullptr ? -1 : g_wyx_remote.close(handle); }

int wyx_dsp_skel_handle_invoke(uint64_t handle, uint32_t scalars, remote_buf* args) {
  return g_wyx_remote.invoke == nullptr ? -1 : g_wyx_remote.invoke(handle, scalars, args);
}

int wyx_dsp_set_clock(uint64_t handle, uint32_t level) {
  remote_buf arg{&level, sizeof(level)};
  return wyx_dsp_skel_handle_invoke(handle, wyx_dsp_scalars(WYX_DSP_SET_CLOCK, 1, 0), &arg);
}

int wyx_dsp_init(uint64_t handle, uint8_t open_unsigned, uint32_t max_concurrent, uint32_t max_timeout_us,
                 uint32_t flags) {
  uint8_t packed[16] = {};
  packed[0] = open_unsigned;
  std::memcpy(packed + 4, &max_concurrent, 4);
  std::memcpy(packed + 8, &max_timeout_us, 4);
  std::memcpy(packed + 12, &flags, 4);
  remote_buf arg{packed, sizeof(packed)};
  return wyx_dsp_skel_handle_invoke(handle, wyx_dsp_scalars(WYX_DSP_INIT, 1, 0), &arg);
}

int wyx_dsp_execute(uint64_t handle, uint32_t network, uint32_t num_layers, const _wyx_buffer_v2_t* inputs_to_dsp,
                    uint32_t num_inputs, const _wyx_buffer_v2_t* outputs_from_dsp, uint32_t num_outputs,
                    uint32_t stats_flags, uint8_t* stats, uint32_t stats_len, uint32_t* out_status,
                    uint32_t total_execs, uint32_t in_flight_execs) {
  uint32_t primary[11] = {network,     num_layers, num_inputs, num_inputs,  num_outputs,    num_outputs,
                          stats_flags, stats_len,  stats_len,  total_execs, in_flight_execs};
  const remote_buf inout[] = {seq(inputs_to_dsp, num_inputs), seq(outputs_from_dsp, num_outputs),
                              remote_buf{stats, stats_len}};
  return invoke_inout(handle, WYX_DSP_EXECUTE, primary, 11, inout, 3, out_status);
}

int wyx_dsp_full_execute(uint64_t handle, uint32_t network, uint32_t num_layers, const _wyx_buffer_v2_t* inputs,
                         uint32_t num_inputs, const _wyx_buffer_v2_t* inputs_to_dsp, uint32_t num_inputs_to_dsp,
                         const _wyx_buffer_v2_t* outputs_from_dsp, uint32_t num_outputs_from_dsp,
                         const _wyx_buffer_v2_t* outputs, uint32_t num_outputs, uint32_t stats_flags, uint8_t* stats,
                         uint32_t stats_len, uint32_t* out_status, uint32_t total_execs, uint32_t in_flight_execs) {
  uint32_t primary[15] = {network,
                          num_layers,
                          num_inputs,
                          num_inputs,
                          num_inputs_to_dsp,
                          num_inputs_to_dsp,
                          num_outputs_from_dsp,
                          num_outputs_from_dsp,
                          num_outputs,
                          num_outputs,
                          stats_flags,
                          stats_len,
                          stats_len,
                          total_execs,
                          in_flight_execs};
  const remote_buf inout[] = {seq(inputs, num_inputs), seq(inputs_to_dsp, num_inputs_to_dsp),
                              seq(outputs_from_dsp, num_outputs_from_dsp), seq(outputs, num_outputs),
                              remote_buf{stats, stats_len}};
  return invoke_inout(handle, WYX_DSP_FULL_EXECUTE, primary, 15, inout, 5, out_status);
}

int wyx_dsp_full_execute_batch(uint64_t handle, uint32_t network, uint32_t num_layers, uint32_t num_batches,
                               uint32_t inputs_per_batch, uint32_t outputs_per_batch, const _wyx_buffer_v2_t* inputs,
                               const _wyx_buffer_v2_t* inputs_to_dsp, const _wyx_buffer_v2_t* outputs_from_dsp,
                               const _wyx_buffer_v2_t* outputs, uint32_t stats_flags, uint8_t* stats,
                               uint32_t stats_len, uint32_t log_level, uint32_t* out_status) {
  const uint32_t in_count = num_batches * inputs_per_batch, out_count = num_batches * outputs_per_batch;
  uint32_t primary[17] = {network,   num_layers, num_batches, inputs_per_batch, outputs_per_batch, in_count,
                          in_count,  in_count,   in_count,    out_count,        out_count,         out_count,
                          out_count, stats_flags, stats_len,  stats_len,        log_level};
  const remote_buf inout[] = {seq(inputs, in_count), seq(inputs_to_dsp, in_count), seq(outputs_from_dsp, out_count),
                              seq(outputs, out_count), remote_buf{stats, stats_len}};
  return invoke_inout(handle, WYX_DSP_FULL_EXECUTE_BATCH, primary, 17, inout, 5, out_status);
}

}  // extern "C"
