#pragma once

#include <cstdint>

#include "runtime/wyx_convert_status.h"
#include "runtime/wyx_export.h"

struct _wyx_buffer_v2_t;

constexpr uint32_t WYX_CONVERT_WORKERS = 4;

// One conversion worker. A zeroed record that is not a thread runs a whole
// job on the calling thread.
struct wyx_convert_worker {
  void* thread;
  void* start_sem;
  void* done_sem;
  uint32_t index;
  uint32_t count;
  uint8_t stop;
  uint8_t is_thread;
};

extern "C" {

// Starts the four workers: 0, 1 when the module mutex cannot be made, -1
// when memory, a semaphore or a thread cannot be had. Starting a started
// module does nothing.
WYX_EXPORT int32_t wyx_controller_convert_init();

// Stops the workers and frees the module; 0, also when it was not started.
WYX_EXPORT int32_t wyx_controller_convert_deinit();

// Converts src into dst: 0 done, 1 module not started, 4 when no conversion
// exists between the two buffers or their shapes differ.
WYX_EXPORT uint32_t wyx_controller_convert_buffer(const _wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst);

// (q + offset) x scale clamped to [minimum, maximum].
WYX_EXPORT float wyx_controller_convert_tf8_to_float(uint8_t q, float minimum, float maximum, float offset,
                                                     float scale);

// The workers' thread body; called with a zeroed record it converts the
// whole published job on the calling thread.
WYX_EXPORT void* convert_worker_thread_func(void* worker);

// Moves depth group `group` of the published job's source pixel (w, h)
// into the depth-32 destination, filling unused lanes with the zero point.
WYX_EXPORT void copy_to_d32(uint32_t group, uint32_t w, uint32_t h);

}  // extern "C"

// How many workers a conversion that may be split is shared with: -1 (the
// default) lets the module decide by cost, 0 to the worker count fixes it.
// For tests and measurements; returns the previous setting.
int32_t wyx_convert_set_helpers(int32_t helpers);
