#pragma once

#include <cstdint>

class ozm_nn_buffer;

// How the compiler obtains device buffers.
class ozm_nn_allocator {
 public:
  virtual ~ozm_nn_allocator() = default;
  // flags: CPU-access direction, 1 read, 2 write, 3 both.
  virtual ozm_nn_buffer* alloc(uint32_t size, uint32_t alignment, uint32_t flags) = 0;
  virtual void free(ozm_nn_buffer* buffer) = 0;
};
