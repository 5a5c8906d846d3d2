#pragma once

#include <cstdint>

// Results of the conversion module and the CPU tail.
enum wyx_convert_status : uint32_t {
  WYX_CONVERT_OK = 0,
  WYX_CONVERT_NOT_INITIALIZED = 1,
  WYX_CONVERT_UNSUPPORTED = 4,  // no conversion exists, or the buffers do not correspond
};
