#pragma once

#include <cstddef>
#include <cstdint>

#include "zubrant_wyx_nn.h"

// The process-wide API-trace callback (configuration id 6), null until set.
void wyx_set_api_log_fn(zubrant_wyx_nn_api_log_fn fn);
zubrant_wyx_nn_api_log_fn wyx_api_log_fn();

// The trace lines of one call. While an instance lives it holds the trace
// mutex, so the lines of two calls never interleave; without a callback it
// does nothing.
class wyx_api_trace {
 public:
  wyx_api_trace(uint32_t graph_id, const char* api);
  ~wyx_api_trace();
  wyx_api_trace(const wyx_api_trace&) = delete;
  wyx_api_trace& operator=(const wyx_api_trace&) = delete;

  template <typename... Args>
  void line(const char* format, Args... args) const {
    if (fn_ != nullptr) fn_(graph_id_, api_, format, args...);
  }

  // One line per byte ("<0x%x>", no API name), then a newline line.
  void dump(const void* bytes, size_t count) const;

 private:
  zubrant_wyx_nn_api_log_fn fn_;
  uint32_t graph_id_;
  const char* api_;
};
