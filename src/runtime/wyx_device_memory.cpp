#include "runtime/wyx_device_memory.h"

#include <sys/mman.h>

#include <cstring>

#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"

namespace {

int sync(int fd, uint64_t flags) { return wyx_platform::ioctl(fd, DMA_BUF_IOCTL_SYNC, &flags); }

// A copy from or into dma-buf memory, bracketed by a sync when asked.
uint32_t synced_copy(void* dst, const void* src, uint32_t size, int fd, uint8_t with_sync, uint64_t direction,
                     const char* start_failure, const char* end_failure) {
  if (with_sync && sync(fd, direction) != 0) {
    WYX_LOGE(nullptr, "%s", start_failure);
    return 1;
  }
  std::memcpy(dst, src, size);
  if (with_sync && sync(fd, direction | DMA_BUF_SYNC_END) != 0) {
    WYX_LOGE(nullptr, "%s", end_failure);
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

uint32_t wyx_controller_memory_alloc(wyx_network_context* ctx, wyx_memory_record* record) {
  if (ctx == nullptr || record == nullptr) return 4;
  record->dsp_addr = 0;
  record->npu_addr = 0;
  const uint64_t length = wyx_page_round(record->size);
  ion_allocation_data request{length, ION_HEAP_MASK_SYSTEM, record->flags, 0, 0};
  if (wyx_platform::ioctl(ctx->ion_fd, ION_IOC_ALLOC, &request) != 0) {
    WYX_LOGE(ctx, "Couldn't perform ION alloc");
    return 2;
  }
  const int fd = static_cast<int>(request.fd);
  void* va = wyx_platform::mmap(length, PROT_READ | PROT_WRITE, MAP_SHARED, fd);
  if (va == MAP_FAILED) {
    WYX_LOGE(ctx, "Couldn't perform ION map");
    // The allocation is given back rather than left open behind a record
    // that claims nothing.
    wyx_platform::close(fd);
    record->fd = 0;
    record->cpu_addr = nullptr;
    return 2;
  }
  record->fd = fd;
  record->cpu_addr = va;
  return 0;
}

uint32_t wyx_controller_memory_free(wyx_network_context* ctx, wyx_memory_record* record) {
  if (record == nullptr) return 4;
  uint32_t status = 0;
  const uint64_t length = wyx_page_round(record->size);
  if (record->npu_addr != 0) {
    if (ctx == nullptr || ioctl_unmap_wyx_buf(ctx->npu_fd, record->fd, record->npu_addr) != 0) {
      WYX_LOGE(ctx, "Problem in unmapping buffer from NPU");
      status = 1;
    }
    record->npu_addr = 0;
  } else {
    status = 4;
  }
  if (record->cpu_addr != nullptr) {
    wyx_platform::munmap(record->cpu_addr, length);
    record->cpu_addr = nullptr;
  }
  if (ctx != nullptr && !ctx->host_mode && record->dsp_addr != 0 && remote_munmap64_fn != nullptr) {
    const int rc = remote_munmap64_fn(record->dsp_addr, static_cast<int64_t>(length));
    if (rc != 0 && rc != -1)
      WYX_LOGE(ctx, "Problem in unmapping buffer[%d] from DSP, VA: 0x%lX size %d", rc,
               static_cast<unsigned long>(record->dsp_addr), static_cast<int>(length));
  }
  record->dsp_addr = 0;
  if (record->fd != 0) wyx_platform::close(record->fd);
  record->fd = 0;
  return status;
}

uint32_t ioctl_map_wyx_buf(int npu_fd, int dmabuf_fd, uint32_t size, uint32_t* out_addr) {
  ykm_npu_map_buf request{dmabuf_fd, static_cast<uint32_t>(wyx_page_round(size)), 0};
  if (wyx_platform::ioctl(npu_fd, YKM_NPU_MAP_BUF, &request) != 0) return 1;
  if (out_addr != nullptr) *out_addr = static_cast<uint32_t>(request.npu_addr);
  return 0;
}

uint32_t ioctl_unmap_wyx_buf(int npu_fd, int dmabuf_fd, uint32_t addr) {
  ykm_npu_unmap_buf request{dmabuf_fd, 0, addr};
  return wyx_platform::ioctl(npu_fd, YKM_NPU_UNMAP_BUF, &request) != 0 ? 1 : 0;
}

uint32_t wyx_controller_map_ion_buffer(wyx_network_context* ctx, int dmabuf_fd, uint32_t size, uint32_t* out_addr) {
  if (ctx == nullptr) return 4;
  return ioctl_map_wyx_buf(ctx->npu_fd, dmabuf_fd, size, out_addr);
}

uint32_t wyx_controller_unmap_ion_buffer(wyx_network_context* ctx, int dmabuf_fd, uint32_t addr) {
  if (ctx == nullptr) return 4;
  return ioctl_unmap_wyx_buf(ctx->npu_fd, dmabuf_fd, addr);
}

uint32_t wyx_controller_ion_read(const void* src, int fd, void* dst, uint32_t size, uint8_t with_sync) {
  return synced_copy(dst, src, size, fd, with_sync, DMA_BUF_SYNC_READ, "Failed first DMA_BUF_IOCTL_SYNC start",
                     "Failed first DMA_BUF_IOCTL_SYNC end");
}

uint32_t wyx_controller_ion_write(void* dst, int fd, const void* src, uint32_t size, uint8_t with_sync) {
  return synced_copy(dst, src, size, fd, with_sync, DMA_BUF_SYNC_WRITE, "Failed DMA_BUF_IOCTL_SYNC start",
                     "Failed DMA_BUF_IOCTL_SYNC end");
}

uint32_t wyx_controller_sync_start(int fd, uint64_t flags) {
  if (sync(fd, flags) != 0) {
    WYX_LOGE(nullptr, "Failed DMA_BUF_IOCTL_SYNC start");
    return 1;
  }
  return 0;
}

uint32_t wyx_controller_sync_end(int fd, uint64_t flags) {
  if (sync(fd, flags | DMA_BUF_SYNC_END) != 0) {
    WYX_LOGE(nullptr, "Failed DMA_BUF_IOCTL_SYNC end");
    return 1;
  }
  return 0;
}

void wyx_ion_read(const void* src, int fd, void* dst, uint32_t size) {
  WYX_LOGV(nullptr, "Userspace Memory Operation: wyx_ion_read src: %pK, dst: %pK FD: %d size: %d", src, dst, fd,
           static_cast<int>(size));
  wyx_ion_start_sync(fd);
  std::memcpy(dst, src, size);
  wyx_ion_end_sync(fd);
}

void wyx_ion_write(void* dst, int fd, const void* src, uint32_t size) {
  WYX_LOGV(nullptr, "Userspace Memory Operation: wyx_ion_write dst: %pK, src: %pK FD: %d size %d", dst, src, fd,
           static_cast<int>(size));
  wyx_ion_start_sync(fd);
  std::memcpy(dst, src, size);
  wyx_ion_end_sync(fd);
}

void wyx_ion_start_sync(int fd) {
  WYX_LOGV(nullptr, "Userspace Memory Operation: wyx_ion_start_sync FD: %d", fd);
  wyx_controller_sync_start(fd, DMA_BUF_SYNC_RW);
}

void wyx_ion_end_sync(int fd) {
  WYX_LOGV(nullptr, "Userspace Memory Operation: wyx_ion_end_sync FD: %d", fd);
  wyx_controller_sync_end(fd, DMA_BUF_SYNC_RW);
}

}  // extern "C"
