#pragma once

#include <cstddef>
#include <cstdint>

// How tests steer the remote-call stand-in; reached with dlsym on the
// library the runtime opened.
struct gwobrpc_sim_config {
  bool fail_mmap = false;
  bool unsigned_pd_supported = true;
  // Status the skeleton reports from every execution (0: it ran).
  uint32_t execute_status = 0;
};

// Requests of the library's controls.
constexpr uint32_t GWOBRPC_CONTROL_DSP_CAPABILITY = 2;
constexpr uint32_t GWOBRPC_SESSION_UNSIGNED_PD = 2;
constexpr uint32_t GWOBRPC_CDSP_DOMAIN = 3;
constexpr uint32_t GWOBRPC_ATTR_UNSIGNED_PD = 1;

// How the skeleton reaches the NPU driver: the platform seam hands these
// over when it opens the library, as the DSP has its own driver session.
struct gwobrpc_npu_ops {
  int (*open)(const char* path, int flags) = nullptr;
  int (*ioctl)(int fd, unsigned long request, void* arg) = nullptr;
  int (*close)(int fd) = nullptr;
};

typedef void (*gwobrpc_sim_attach_t)(const gwobrpc_npu_ops* ops);
typedef uint32_t (*gwobrpc_sim_unsigned_pd_t)();

typedef void (*gwobrpc_sim_configure_t)(const gwobrpc_sim_config* config);
typedef size_t (*gwobrpc_sim_live_mappings_t)();
typedef uint32_t (*gwobrpc_sim_latency_controls_t)();

// One decoded skeleton invocation.
struct wyx_dsp_skel_call {
  uint32_t scalars;
  uint32_t method;
  uint32_t words[17];  // the primary input
  uint32_t num_words;
  int status;            // what the invocation returned
  uint32_t exec_status;  // what an execution reported to the caller
};

typedef size_t (*gwobrpc_sim_skel_calls_t)(wyx_dsp_skel_call* out, size_t capacity);
typedef void (*gwobrpc_sim_skel_clear_t)();
typedef uint32_t (*gwobrpc_sim_skel_open_handles_t)();

// Shared inside the library.
gwobrpc_npu_ops gwobrpc_npu();
gwobrpc_sim_config gwobrpc_config();
void gwobrpc_count_latency_control();
