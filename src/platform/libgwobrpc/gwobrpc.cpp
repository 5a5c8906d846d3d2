// Stand-in for the compute DSP's remote-call library: DSP mappings of
// dma-buf descriptors and the session controls, in the calling process.
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/gwobrpc_sim.h"

#define GWOBRPC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Error codes of the remote-call library.
constexpr int kBadParameter = 0x0E;
constexpr int kNoMemory = 0x02;

struct dsp_mapping {
  void* memory;
  int64_t size;
};

std::mutex g_mutex;
std::map<uint64_t, dsp_mapping> g_mappings;
gwobrpc_sim_config g_config;
uint32_t g_latency_controls = 0;
bool g_unsigned_pd = false;
gwobrpc_npu_ops g_npu_ops;

}  // namespace

GWOBRPC_EXPORT void gwobrpc_sim_configure(const gwobrpc_sim_config* config) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_config = config == nullptr ? gwobrpc_sim_config{} : *config;
  g_latency_controls = 0;
  g_unsigned_pd = false;
}

GWOBRPC_EXPORT size_t gwobrpc_sim_live_mappings() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_mappings.size();
}

GWOBRPC_EXPORT uint32_t gwobrpc_sim_latency_controls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_latency_controls;
}

GWOBRPC_EXPORT int remote_mmap64(int fd, uint32_t flags, uint64_t vaddr_in, int64_t size, uint64_t* vaddr_out) {
  if (vaddr_out == nullptr || size <= 0 || fd <= 0 || flags != 0 || vaddr_in != 0) return kBadParameter;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_config.fail_mmap) return kNoMemory;
  // The DSP sees the buffer through its own mapping; its address stands for
  // the DSP address.
  void* memory = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return kBadParameter;
  const uint64_t addr = reinterpret_cast<uintptr_t>(memory);
  g_mappings[addr] = dsp_mapping{memory, size};
  *vaddr_out = addr;
  return 0;
}

GWOBRPC_EXPORT int remote_munmap64(uint64_t vaddr, int64_t size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_mappings.find(vaddr);
  if (it == g_mappings.end() || it->second.size != size) return kBadParameter;
  ::munmap(it->second.memory, static_cast<size_t>(size));
  g_mappings.erase(it);
  return 0;
}

// Capability query: {u32 domain, u32 attribute, u32 capability returned}.
GWOBRPC_EXPORT int remote_handle_control(uint32_t request, void* data, uint32_t length) {
  if (request != GWOBRPC_CONTROL_DSP_CAPABILITY || data == nullptr || length != 12) return kBadParameter;
  uint32_t words[3];
  std::memcpy(words, data, sizeof(words));
  if (words[0] != GWOBRPC_CDSP_DOMAIN) return kBadParameter;
  std::lock_guard<std::mutex> lock(g_mutex);
  words[2] = (words[1] == GWOBRPC_ATTR_UNSIGNED_PD && g_config.unsigned_pd_supported) ? 1 : 0;
  std::memcpy(data, words, sizeof(words));
  return 0;
}

// Unsigned protection domain: {u32 domain, u32 enable}.
GWOBRPC_EXPORT int remote_session_control(uint32_t request, void* data, uint32_t length) {
  if (request != GWOBRPC_SESSION_UNSIGNED_PD || data == nullptr || length != 8) return kBadParameter;
  uint32_t words[2];
  std::memcpy(words, data, sizeof(words));
  std::lock_guard<std::mutex> lock(g_mutex);
  if (words[0] != GWOBRPC_CDSP_DOMAIN || !g_config.unsigned_pd_supported) return kBadParameter;
  g_unsigned_pd = words[1] == 1;
  return 0;
}

void gwobrpc_count_latency_control() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_latency_controls;
}

GWOBRPC_EXPORT uint32_t gwobrpc_sim_unsigned_pd() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_unsigned_pd ? 1 : 0;
}

GWOBRPC_EXPORT void gwobrpc_sim_attach(const gwobrpc_npu_ops* ops) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_npu_ops = ops == nullptr ? gwobrpc_npu_ops{} : *ops;
}

gwobrpc_sim_config gwobrpc_config() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_config;
}

gwobrpc_npu_ops gwobrpc_npu() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_npu_ops;
}
