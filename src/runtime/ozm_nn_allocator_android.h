#pragma once

#include <cstdint>
#include <vector>

#include "runtime/ozm_nn_allocator.h"
#include "runtime/wyx_export.h"

class ozm_nn_buffer_android;
struct wyx_network_context;

// Allocates the compiler's buffers as dma-buf memory of one network
// context and owns every buffer it made until it is freed.
class WYX_EXPORT ozm_nn_allocator_android : public ozm_nn_allocator {
 public:
  ozm_nn_allocator_android() = default;
  ~ozm_nn_allocator_android() override;
  ozm_nn_allocator_android(const ozm_nn_allocator_android&) = delete;
  ozm_nn_allocator_android& operator=(const ozm_nn_allocator_android&) = delete;

  ozm_nn_buffer* alloc(uint32_t size, uint32_t alignment, uint32_t flags) override;
  void free(ozm_nn_buffer* buffer) override;

  void set_network_context(wyx_network_context* ctx) { ctx_ = ctx; }
  wyx_network_context* network_context() const { return ctx_; }
  void remove_from_list(ozm_nn_buffer_android* buffer);
  const std::vector<ozm_nn_buffer_android*>& buffers() const { return buffers_; }

 private:
  friend class ozm_nn_buffer_android;
  std::vector<ozm_nn_buffer_android*> buffers_;
  wyx_network_context* ctx_ = nullptr;
};
