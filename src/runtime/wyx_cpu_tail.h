#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

struct _wyx_buffer_v2_t;

// Results of the CPU tail.
enum wyx_cpu_tail_status : uint32_t {
  WYX_TAIL_OK = 0,
  WYX_TAIL_FAILED = 1,    // missing buffer or record, sizes that differ, no memory
  WYX_TAIL_BAD_KIND = 8,  // a quantisation kind the tail does not read or write
};

extern "C" {

// Softmax over the depth of every pixel of src, written to dst (float or
// quantised). The source codes are scaled by their range, not dequantised.
WYX_EXPORT uint32_t wyx_controller_softmax(const _wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst);

// Index of the largest code along the depth of every pixel, as u32.
WYX_EXPORT uint32_t wyx_controller_argmax(const _wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst);

}  // extern "C"
