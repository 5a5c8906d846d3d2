#pragma once

#include <cstdint>

#include "runtime/wyx_buffer_desc.h"

// Conversion between a caller's and a network's buffer and the CPU tail
// that produces an output; each 0 or a nonzero status.
uint32_t wyx_tail_convert(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst);
uint32_t wyx_tail_softmax(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst);
uint32_t wyx_tail_argmax(_wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst);
