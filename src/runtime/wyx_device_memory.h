#pragma once

#include <cstdint>

#include "platform/wyx_memory_record.h"
#include "runtime/wyx_export.h"

struct wyx_network_context;

extern "C" {

WYX_EXPORT uint32_t wyx_controller_memory_alloc(wyx_network_context* ctx, wyx_memory_record* record);
WYX_EXPORT uint32_t wyx_controller_memory_free(wyx_network_context* ctx, wyx_memory_record* record);
WYX_EXPORT uint32_t ioctl_map_wyx_buf(int npu_fd, int dmabuf_fd, uint32_t size, uint32_t* out_addr);
WYX_EXPORT uint32_t ioctl_unmap_wyx_buf(int npu_fd, int dmabuf_fd, uint32_t addr);
WYX_EXPORT uint32_t wyx_controller_map_ion_buffer(wyx_network_context* ctx, int dmabuf_fd, uint32_t size,
                                                  uint32_t* out_addr);
WYX_EXPORT uint32_t wyx_controller_unmap_ion_buffer(wyx_network_context* ctx, int dmabuf_fd, uint32_t addr);

WYX_EXPORT uint32_t wyx_controller_ion_read(const void* src, int fd, void* dst, uint32_t size, uint8_t sync);
WYX_EXPORT uint32_t wyx_controller_ion_write(void* dst, int fd, const void* src, uint32_t size, uint8_t sync);
WYX_EXPORT uint32_t wyx_controller_sync_start(int fd, uint64_t flags);
WYX_EXPORT uint32_t wyx_controller_sync_end(int fd, uint64_t flags);
WYX_EXPORT void wyx_ion_read(const void* src, int fd, void* dst, uint32_t size);
WYX_EXPORT void wyx_ion_write(void* dst, int fd, const void* src, uint32_t size);
WYX_EXPORT void wyx_ion_start_sync(int fd);
WYX_EXPORT void wyx_ion_end_sync(int fd);

}  // extern "C"
