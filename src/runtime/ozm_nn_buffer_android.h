#pragma once

#include <cstdint>

#include "runtime/ozm_nn_buffer.h"
#include "runtime/wyx_export.h"

class ozm_nn_allocator_android;
struct wyx_memory_record;

// One buffer of an allocator. The allocator owns and lists its buffers, and
// a buffer reaches its allocator's context and leaves its list, so the two
// use each other.
class WYX_EXPORT ozm_nn_buffer_android : public ozm_nn_buffer {
 public:
  ozm_nn_buffer_android() = default;
  ~ozm_nn_buffer_android() override;
  ozm_nn_buffer_android(const ozm_nn_buffer_android&) = delete;
  ozm_nn_buffer_android& operator=(const ozm_nn_buffer_android&) = delete;

  // Allocates and maps the memory; does not enter the buffer in the
  // allocator's list. 0 or -1.
  int init(uint32_t size, uint32_t alignment, uint32_t flags, ozm_nn_allocator_android* allocator);
  void* native() override;
  int complete() override;
  wyx_memory_record* get_memory_object() const { return record_; }
  uint32_t direction() const { return direction_; }

 private:
  wyx_memory_record* record_ = nullptr;
  ozm_nn_allocator_android* allocator_ = nullptr;
  uint32_t direction_ = 0;
};
