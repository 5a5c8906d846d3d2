#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

class ozm_nn_allocator;
struct wyx_memory_record;
struct wyx_network_context;

extern "C" {

WYX_EXPORT uint32_t allocator_init(ozm_nn_allocator** out, wyx_network_context* ctx);
WYX_EXPORT uint32_t allocator_deinit(ozm_nn_allocator* allocator);
WYX_EXPORT wyx_memory_record* allocator_mem_alloc(ozm_nn_allocator* allocator, uint32_t size, uint32_t alignment,
                                                  uint32_t flags);
// Memory from allocator_mem_alloc lives until the allocator is deleted.
WYX_EXPORT uint32_t allocator_mem_free(ozm_nn_allocator* allocator, wyx_memory_record* record);

}  // extern "C"
