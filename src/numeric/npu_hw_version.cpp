/*
 * Gives the version word its load-time value, hardware 1.1.
 */
#include "numeric/npu_hw_version.h"

uint32_t npu_hw_version::VERSION = NPU_VERSION_1_1;
