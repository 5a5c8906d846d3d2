// Stand-in for the DSP-side skeleton behind the remote-call library: opens
// by its URI and decodes every method's scalars and buffers strictly.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/gwobrpc_sim.h"
#include "platform/libgwobrpc/wyx_dsp_skel.h"

#define GWOBRPC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kSkelUri = "file:///libwyx_dsp_skel.so?wyx_dsp_skel_handle_invoke&_modver=1.0&_dom=gwob";
constexpr uint64_t kHandle = 0x5E1C0DE;
constexpr int kBadParameter = 0x0E;

std::mutex g_mutex;
uint32_t g_open_handles = 0;
std::vector<wyx_dsp_skel_call> g_calls;

}  // namespace

GWOBRPC_EXPORT int remote_handle64_open(const char* uri, uint64_t* handle) {
  if (uri == nullptr || handle == nullptr || std::strcmp(uri, kSkelUri) != 0) return kBadParameter;
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_open_handles;
  *handle = kHandle;
  return 0;
}

GWOBRPC_EXPORT int remote_handle64_close(uint64_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle != kHandle || g_open_handles == 0) return kBadParameter;
  --g_open_handles;
  return 0;
}

// Low latency: request 1 with {u32 enable, u32 latency}.
GWOBRPC_EXPORT int remote_handle64_control(uint64_t handle, uint32_t request, void* data, uint32_t length) {
  if (handle != kHandle || request != DSPRPC_CONTROL_LATENCY || data == nullptr || length != 8) return kBadParameter;
  gwobrpc_count_latency_control();
  return 0;
}

GWOBRPC_EXPORT int remote_handle64_invoke(uint64_t handle, uint32_t scalars, remote_buf* args) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle != kHandle || g_open_handles == 0) return kBadParameter;
  }
  wyx_dsp_skel_call call;
  const int rc = wyx_dsp_skel_dispatch(scalars, args, call);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(call);
  return rc;
}

GWOBRPC_EXPORT size_t gwobrpc_sim_skel_calls(wyx_dsp_skel_call* out, size_t capacity) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (size_t i = 0; i < g_calls.size() && i < capacity; ++i) out[i] = g_calls[i];
  return g_calls.size();
}

GWOBRPC_EXPORT void gwobrpc_sim_skel_clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

GWOBRPC_EXPORT uint32_t gwobrpc_sim_skel_open_handles() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_open_handles;
}
