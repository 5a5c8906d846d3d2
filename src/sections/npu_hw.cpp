#include "sections/npu_hw.h"

uint32_t npu_hw::VERSION = NPU_VERSION_1_1;
