#include "api/wyx_api_trace.h"

#include <atomic>
#include <mutex>

namespace {

// Read without the mutex by every call; atomic so that a caller installing
// the callback while other threads trace is not a data race.
std::atomic<zubrant_wyx_nn_api_log_fn> g_api_log_fn{nullptr};
std::mutex g_api_log_mutex;

}  // namespace

void wyx_set_api_log_fn(zubrant_wyx_nn_api_log_fn fn) { g_api_log_fn.store(fn); }

zubrant_wyx_nn_api_log_fn wyx_api_log_fn() { return g_api_log_fn.load(); }

wyx_api_trace::wyx_api_trace(uint32_t graph_id, const char* api)
    : fn_(g_api_log_fn.load()), graph_id_(graph_id), api_(api) {
  if (fn_ != nullptr) g_api_log_mutex.lock();
}

wyx_api_trace::~wyx_api_trace() {
  if (fn_ != nullptr) g_api_log_mutex.unlock();
}

void wyx_api_trace::dump(const void* bytes, size_t count) const {
  if (fn_ == nullptr) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) fn_(graph_id_, nullptr, "<0x%x>", static_cast<unsigned>(p[i]));
  fn_(graph_id_, nullptr, "\n");
}
