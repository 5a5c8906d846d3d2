/*
 * Backs a compiler buffer with device memory and brackets CPU access to it with dma-buf sync
 * calls. init allocates the memory and fixes the access direction; native then opens access and
 * complete closes it, both with that direction. The destructor ends access, unlists the buffer and
 * frees the memory, reaching the context through the allocator, which must therefore still exist.
 */
#include "runtime/ozm_nn_buffer_android.h"

#include <cstdlib>

#include "platform/wyx_memory_record.h"
#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/ozm_nn_allocator_android.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"

namespace {

int sync(const wyx_memory_record* record, uint64_t flags) {
  return wyx_platform::ioctl(record->fd, DMA_BUF_IOCTL_SYNC, &flags);
}

}  // namespace

int ozm_nn_buffer_android::init(uint32_t size, uint32_t alignment, uint32_t flags,
                                ozm_nn_allocator_android* allocator) {
  allocator_ = allocator;
  // The alignment is a power of two; 0 is taken as 1.
  const uint64_t align = alignment == 0 ? 1 : alignment;
  // Rounds up in 64 bits so a size near 4 GiB cannot wrap before the range check below. Size 100
  // with alignment 64 gives 163 & ~63 = 128.
  const uint64_t rounded = (static_cast<uint64_t>(size) + align - 1) & ~(align - 1);
  record_ = static_cast<wyx_memory_record*>(std::calloc(1, sizeof(wyx_memory_record)));
  wyx_network_context* ctx = allocator == nullptr ? nullptr : allocator->network_context();
  if (record_ == nullptr || rounded > 0xFFFFFFFFull) {
    std::free(record_);
    record_ = nullptr;
    WYX_LOGE(ctx, "Couldn't init NN buffer");
    return -1;
  }
  record_->size = static_cast<uint32_t>(rounded);
  if (wyx_controller_memory_alloc(ctx, record_) != 0) {
    std::free(record_);
    record_ = nullptr;
    WYX_LOGE(ctx, "Couldn't init NN buffer");
    return -1;
  }
  if (flags >= 1 && flags <= 3) {
    // Values 1 to 3 equal the dma-buf read, write and read-write sync flags, so they go to the
    // ioctl unchanged.
    direction_ = flags;
  } else {
    WYX_LOGE(ctx, "Unknown flags specified");
    direction_ = 0;
  }
  return 0;
}

ozm_nn_buffer_android::~ozm_nn_buffer_android() {
  // A buffer whose init failed was never listed and holds no memory.
  if (record_ == nullptr) return;
  wyx_network_context* ctx = allocator_ == nullptr ? nullptr : allocator_->network_context();
  if (sync(record_, direction_ | DMA_BUF_SYNC_END) != 0) WYX_LOGE(ctx, "Failed DMA_BUF_IOCTL_SYNC");
  if (allocator_ != nullptr) allocator_->remove_from_list(this);
  wyx_controller_memory_free(ctx, record_);
  std::free(record_);
  record_ = nullptr;
}

void* ozm_nn_buffer_android::native() {
  if (record_ == nullptr) return nullptr;
  // The dma-buf start flag is 0, so the direction alone begins access.
  if (sync(record_, direction_) != 0)
    WYX_LOGE(allocator_ == nullptr ? nullptr : allocator_->network_context(), "Failed DMA_BUF_IOCTL_SYNC");
  return record_->cpu_addr;
}

int ozm_nn_buffer_android::complete() {
  if (record_ == nullptr) return -1;
  if (sync(record_, direction_ | DMA_BUF_SYNC_END) != 0) {
    WYX_LOGE(allocator_ == nullptr ? nullptr : allocator_->network_context(), "Failed DMA_BUF_IOCTL_SYNC end");
    return -1;
  }
  return 0;
}
