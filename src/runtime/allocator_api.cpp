/*
 * C entry points over the Android allocator, which hand callers the memory record inside a buffer
 * rather than the buffer object.
 */
#include "runtime/allocator_api.h"

#include <new>

#include "runtime/ozm_nn_allocator_android.h"
#include "runtime/ozm_nn_buffer_android.h"

extern "C" {

uint32_t allocator_init(ozm_nn_allocator** out, wyx_network_context* ctx) {
  // On either failure, 4 here or 2 when memory runs out, *out keeps its old value.
  if (out == nullptr) return 4;
  auto* allocator = new (std::nothrow) ozm_nn_allocator_android();
  if (allocator == nullptr) return 2;
  allocator->set_network_context(ctx);
  *out = allocator;
  return 0;
}

uint32_t allocator_deinit(ozm_nn_allocator* allocator) {
  delete allocator;
  return 0;
}

wyx_memory_record* allocator_mem_alloc(ozm_nn_allocator* allocator, uint32_t size, uint32_t alignment,
                                       uint32_t flags) {
  if (allocator == nullptr) return nullptr;
  // The cast is unchecked, so alloc must return an ozm_nn_buffer_android or null.
  auto* buffer = static_cast<ozm_nn_buffer_android*>(allocator->alloc(size, alignment, flags));
  return buffer == nullptr ? nullptr : buffer->get_memory_object();
}

// Releases nothing and ignores both arguments.
uint32_t allocator_mem_free(ozm_nn_allocator*, wyx_memory_record*) { return 0; }

}  // extern "C"
