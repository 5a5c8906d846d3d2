#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_export.h"

struct wyx_network_context;

// alloc_buffer flags.
constexpr uint32_t WYX_ALLOC_KEEP_DESC = 1u << 0;  // the record already holds its descriptor
constexpr uint32_t WYX_ALLOC_CACHED = 1u << 1;

extern "C" {

WYX_EXPORT uint32_t wyx_controller_alloc_buffer(wyx_network_context* ctx, _wyx_buffer_v2_t* record, uint32_t buffer_id,
                                                uint32_t flags);
WYX_EXPORT uint32_t wyx_controller_free_buffer(wyx_network_context* ctx, _wyx_buffer_v2_t* record);
WYX_EXPORT uint32_t wyx_controller_get_buffer_desc(const wyx_network_context* ctx, uint32_t buffer_id,
                                                   wyx_buffer_desc* out_desc, uint32_t* out_size);
WYX_EXPORT uint32_t wyx_controller_get_num_buffers(const wyx_network_context* ctx, uint32_t* num_inputs,
                                                   uint32_t* num_outputs);
WYX_EXPORT uint32_t wyx_controller_get_buffer_ids(const wyx_network_context* ctx, uint32_t* input_ids,
                                                  uint32_t num_inputs, uint32_t* output_ids, uint32_t num_outputs);
WYX_EXPORT uint32_t wyx_controller_buffer_desc_compare_match(const wyx_buffer_desc* a, const wyx_buffer_desc* b);
WYX_EXPORT const wyx_buffer_dim* wyx_controller_get_buffer_dim(const wyx_buffer_desc* desc, uint32_t dim_type);
WYX_EXPORT uint32_t wyx_controller_calculate_buffer_size(const wyx_buffer_desc* desc);
WYX_EXPORT void wyx_controller_print_buffer_info(const wyx_network_context* ctx, const wyx_buffer_desc* desc);
WYX_EXPORT uint32_t convert_sts(uint32_t status);

}  // extern "C"
