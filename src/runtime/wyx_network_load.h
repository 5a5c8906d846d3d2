#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

struct wyx_network_context;
struct wyx_network_info;

// DSP flags of a load.
constexpr uint32_t WYX_DSP_NO_CLOCK_VOTES = 1u << 0;
constexpr uint32_t WYX_DSP_UNSIGNED_PD = 1u << 1;

extern "C" {

WYX_EXPORT uint32_t wyx_controller_load_network(wyx_network_context* ctx, const wyx_network_info* info,
                                                uint32_t num_prealloc_groups, uint8_t host_mode, uint32_t dsp_flags);
// Must run before the allocator that owns the blob, data and intermediates
// frees them: the driver's mappings are released with their descriptors.
WYX_EXPORT uint32_t wyx_controller_unload_network(wyx_network_context* ctx);
WYX_EXPORT void wyx_controller_print_network_information(const wyx_network_context* ctx);

}  // extern "C"
