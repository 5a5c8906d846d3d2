#include "runtime/wyx_runtime_workers.h"

// The conversion module lives beside this file; until it is part of the
// build its entry points are optional.
extern "C" int wyx_controller_convert_init() __attribute__((weak));
extern "C" int wyx_controller_convert_deinit() __attribute__((weak));

uint32_t wyx_runtime_convert_start() {
  if (wyx_controller_convert_init == nullptr) return 0;
  return wyx_controller_convert_init() == 0 ? 0 : 1;
}

void wyx_runtime_convert_stop() {
  if (wyx_controller_convert_deinit != nullptr) wyx_controller_convert_deinit();
}
