#pragma once

#include <cstdint>

// Starts and stops the conversion workers with the process-wide runtime.
uint32_t wyx_runtime_convert_start();
void wyx_runtime_convert_stop();
