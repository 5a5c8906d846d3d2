#pragma once

#include <cstddef>
#include <cstdint>

// How tests steer the remote-call stand-in; reached with dlsym on the
// library the runtime opened.
struct gwobrpc_sim_config {
  bool fail_mmap = false;
};

typedef void (*gwobrpc_sim_configure_t)(const gwobrpc_sim_config* config);
typedef size_t (*gwobrpc_sim_live_mappings_t)();
typedef uint32_t (*gwobrpc_sim_latency_controls_t)();

// One decoded skeleton invocation.
struct wyx_dsp_skel_call {
  uint32_t scalars;
  uint32_t method;
  uint32_t words[17];  // the primary input
  uint32_t num_words;
  int status;
};

typedef size_t (*gwobrpc_sim_skel_calls_t)(wyx_dsp_skel_call* out, size_t capacity);
typedef void (*gwobrpc_sim_skel_clear_t)();
typedef uint32_t (*gwobrpc_sim_skel_open_handles_t)();
