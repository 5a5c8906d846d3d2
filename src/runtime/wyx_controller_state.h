#pragma once

#include <cstdint>

#include "platform/gwobrpc_api.h"
#include "runtime/wyx_export.h"

// What the first network initialisation learnt about the accelerator and the
// remote-call library; written only by that initialisation (under the init
// mutex) and read afterwards.
struct wyx_hw_state {
  uint32_t hw_version;  // 0x10010000, 0x20000000, or 0 when unknown
  bool multi_in_flight;
  bool dma_coherent;
  bool dual;
  bool buffer_id_bypass;
  uint32_t max_batches;
  uint32_t custom_ops;
};

extern wyx_hw_state g_wyx_hw;

// Remote-call entry points looked up when the library was opened.
struct wyx_remote_calls {
  remote_handle64_open_t open;
  remote_handle64_invoke_t invoke;
  remote_handle64_close_t close;
  remote_handle64_control_t control;
};

extern wyx_remote_calls g_wyx_remote;

extern "C" {
WYX_EXPORT extern remote_mmap64_t remote_mmap64_fn;
WYX_EXPORT extern remote_munmap64_t remote_munmap64_fn;
WYX_EXPORT extern remote_handle_control_t remote_handle_control_fn;
WYX_EXPORT extern remote_session_control_t remote_session_control_fn;
}
