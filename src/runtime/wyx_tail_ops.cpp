#include "runtime/wyx_tail_ops.h"

// The conversion module and the CPU tail live beside this file; until they
// are part of the build their entry points are optional and a missing one
// reports that no conversion exists (4).
extern "C" uint32_t wyx_controller_convert_buffer(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) __attribute__((weak));
extern "C" uint32_t wyx_controller_softmax(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) __attribute__((weak));
extern "C" uint32_t wyx_controller_argmax(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) __attribute__((weak));

uint32_t wyx_tail_convert(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) {
  return wyx_controller_convert_buffer == nullptr ? 4 : wyx_controller_convert_buffer(src, dst);
}

uint32_t wyx_tail_softmax(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) {
  return wyx_controller_softmax == nullptr ? 4 : wyx_controller_softmax(src, dst);
}

uint32_t wyx_tail_argmax(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) {
  return wyx_controller_argmax == nullptr ? 4 : wyx_controller_argmax(src, dst);
}
