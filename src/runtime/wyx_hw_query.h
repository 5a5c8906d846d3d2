#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

constexpr uint32_t WYX_HW_VERSION_1_1 = 0x10010000;
constexpr uint32_t WYX_HW_VERSION_2_0 = 0x20000000;

extern "C" {

WYX_EXPORT uint32_t wyx_controller_init_hw_query();
WYX_EXPORT uint32_t wyx_controller_get_hw_version();
WYX_EXPORT uint32_t wyx_controller_multiple_in_flight_supported();
WYX_EXPORT uint32_t wyx_controller_dual_cal_supported();
WYX_EXPORT uint32_t wyx_controller_is_dma_coherent();
WYX_EXPORT uint32_t wyx_controller_buffer_id_bypass_supported();
WYX_EXPORT uint32_t wyx_controller_get_max_num_batches();
WYX_EXPORT uint32_t wyx_controller_get_fw_enabled_custom_ops();

}  // extern "C"
