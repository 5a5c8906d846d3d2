#pragma once

#include <cstddef>
#include <cstdint>

// One shared dma-buf allocation and its views on the CPU, the DSP and the
// NPU. All fields are zero while the record is not in use; `size` is the
// requested size, every mapping uses it rounded up to whole pages.
struct wyx_memory_record {
  uint32_t size;
  void* cpu_addr;     // shared read/write CPU mapping, null when unmapped
  uint64_t dsp_addr;  // 0 in host mode and when unmapped
  uint32_t npu_addr;  // 0 until mapped on the accelerator
  int32_t fd;         // dma-buf descriptor, 0 when closed
  uint32_t flags;     // ION allocation flags; WYX_ION_FLAG_CACHED
  uint32_t reserved;
};

constexpr uint32_t WYX_ION_FLAG_CACHED = 1;
constexpr uint32_t WYX_PAGE_SIZE = 4096;

static_assert(sizeof(wyx_memory_record) == 40, "memory record is 40 bytes");
static_assert(offsetof(wyx_memory_record, cpu_addr) == 8, "");
static_assert(offsetof(wyx_memory_record, dsp_addr) == 16, "");
static_assert(offsetof(wyx_memory_record, npu_addr) == 24, "");
static_assert(offsetof(wyx_memory_record, fd) == 28, "");
static_assert(offsetof(wyx_memory_record, flags) == 32, "");

// Size rounded up to whole pages, as every mapping of a record uses it.
constexpr uint64_t wyx_page_round(uint32_t size) {
  return (static_cast<uint64_t>(size) + WYX_PAGE_SIZE - 1) & ~static_cast<uint64_t>(WYX_PAGE_SIZE - 1);
}
