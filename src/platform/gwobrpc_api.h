#pragma once

#include <cstddef>
#include <cstdint>

// Entry points of the compute DSP's remote-call library, which the runtime
// opens at run time.

// One argument buffer of a remote call.
struct remote_buf {
  void* pv;
  size_t len;
};

typedef int (*remote_handle64_open_t)(const char* uri, uint64_t* handle);
typedef int (*remote_handle64_invoke_t)(uint64_t handle, uint32_t scalars, remote_buf* args);
typedef int (*remote_handle64_close_t)(uint64_t handle);
typedef int (*remote_handle64_control_t)(uint64_t handle, uint32_t request, void* data, uint32_t length);
typedef int (*remote_mmap64_t)(int fd, uint32_t flags, uint64_t vaddr_in, int64_t size, uint64_t* vaddr_out);
typedef int (*remote_munmap64_t)(uint64_t vaddr, int64_t size);
typedef int (*remote_handle_control_t)(uint32_t request, void* data, uint32_t length);
typedef int (*remote_session_control_t)(uint32_t request, void* data, uint32_t length);

constexpr const char* GWOBRPC_LIBRARY = "libgwobrpc.so";

// remote_handle_control request that turns on low-latency calls.
constexpr uint32_t DSPRPC_CONTROL_LATENCY = 1;
