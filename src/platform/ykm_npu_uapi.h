/*
 * Fixes the request numbers and record layouts that take a buffer from allocation to execution. An
 * ION allocation returns a descriptor, mapping pairs that descriptor with an accelerator address,
 * and loading takes the blob's address and returns a network handle. Execution, unloading and
 * network properties then name that handle. CPU pointers travel as 64-bit integers, so the layouts
 * do not depend on the pointer width of the process.
 */
#pragma once

#include <cstdint>

// Requests and records of the NPU driver, the ION allocator and dma-buf
// synchronisation, shared by the runtime and the simulated device the way a
// kernel interface header is. Records are little-endian without padding.

constexpr unsigned long YKM_NPU_MAP_BUF = 0xc0106e02;
constexpr unsigned long YKM_NPU_UNMAP_BUF = 0xc0106e03;
constexpr unsigned long YKM_NPU_UNLOAD_NETWORK = 0xc0046e05;
// Linux request numbers carry the argument size in bits 16 to 29: here 0x38, the 56 bytes of
// ykm_npu_load_network_v2. Resizing a record therefore changes its request number too.
constexpr unsigned long YKM_NPU_LOAD_NETWORK_V2 = 0xc0386e07;
constexpr unsigned long YKM_NPU_EXEC_NETWORK_V2 = 0xc0286e08;
constexpr unsigned long YKM_NPU_SET_PROP = 0x402c6e0a;
constexpr unsigned long YKM_NPU_GET_PROP = 0x402c6e0b;
constexpr unsigned long ION_IOC_ALLOC = 0xc0184900;
constexpr unsigned long DMA_BUF_IOCTL_SYNC = 0x40086200;

constexpr const char* YKM_NPU_DEVICE_PATH = "/dev/ykm_npu";
constexpr const char* ION_DEVICE_PATH = "/dev/ion";
constexpr const char* SOC_ID_PATH = "/sys/devices/soc0/soc_id";
constexpr const char* SOC_ID_FALLBACK_PATH = "/sys/devices/system/soc/soc0/id";

constexpr uint32_t ION_HEAP_MASK_SYSTEM = 0x2000000;

constexpr uint64_t DMA_BUF_SYNC_READ = 1;
constexpr uint64_t DMA_BUF_SYNC_WRITE = 2;
constexpr uint64_t DMA_BUF_SYNC_RW = 3;
// Combined with an access value: 3 opens a read/write bracket, and 3 | 4 = 7 closes it.
constexpr uint64_t DMA_BUF_SYNC_END = 4;

struct ykm_npu_map_buf {
  int32_t fd;
  uint32_t size;
  uint64_t npu_addr;
};

struct ykm_npu_unmap_buf {
  int32_t fd;
  // Fills the gap that the 8-byte alignment of npu_addr would otherwise leave after fd.
  uint32_t reserved;
  uint64_t npu_addr;
};

struct ykm_npu_unload_network {
  uint32_t network_handle;
};

// Load flags.
constexpr uint32_t YKM_NPU_LOAD_DUAL_BLOB = 1u << 2;
constexpr uint32_t YKM_NPU_LOAD_BUFFER_ID_BYPASS = 1u << 3;

struct ykm_npu_load_network_v2 {
  uint64_t blob_npu_addr;
  uint64_t patch_entries;  // CPU address of the wyx_patch_entry array
  uint32_t blob_fd;
  uint32_t blob_size;    // of one copy
  uint32_t header_size;  // header plus first chunk
  uint32_t flags;
  uint32_t network_handle;  // returned
  uint32_t reserved0;
  uint32_t power_level;
  uint32_t layer_count;
  uint32_t num_patch_entries;
  uint32_t reserved1;
};

struct wyx_patch_entry {
  uint32_t buffer_id;
  uint32_t chunk_id;
  uint32_t width;
  uint32_t bit_count;
  uint32_t bit_offset;
  uint32_t location;
};

// Exec flags.
constexpr uint32_t YKM_NPU_EXEC_STATS_OVERALL = 0x100;
// Includes the overall bit (0x300 = 0x200 | 0x100), so a test for layer statistics must compare
// the whole mask; a nonzero AND also holds for 0x100 alone.
constexpr uint32_t YKM_NPU_EXEC_STATS_LAYERS = 0x300;
constexpr uint32_t YKM_NPU_EXEC_MULTI_BATCH = 0x10;

struct ykm_npu_exec_network_v2 {
  uint64_t stats_buffer;  // CPU address, 0 for none
  uint64_t buffer_entries;
  uint32_t network_handle;
  uint32_t reserved0;
  uint32_t flags;
  uint32_t stats_size;
  uint32_t num_buffer_entries;
  uint32_t reserved1;
};

struct ykm_npu_buffer_entry {
  uint64_t npu_addr;
  uint32_t buffer_id;  // a several-batch request: the buffer's byte size
  uint32_t reserved;
};

constexpr uint32_t WYX_NPU_PROP_MAX_PARAMS = 8;

struct wyx_npu_property {
  uint32_t prop_id;
  uint32_t num_params;
  uint32_t network_handle;  // 0 for device properties
  // The array has its full length whatever num_params says, which keeps the record at 12 + 8 * 4 =
  // 44 bytes, the 0x2c in both property requests.
  uint32_t params[WYX_NPU_PROP_MAX_PARAMS];
};

constexpr uint32_t WYX_NPU_PROP_POWER = 0x101;
constexpr uint32_t WYX_NPU_PROP_HW_VERSION = 0x104;
constexpr uint32_t WYX_NPU_PROP_FEATURES = 0x106;
constexpr uint32_t WYX_NPU_PROP_DCVS = 0x1000;
constexpr uint32_t WYX_NPU_PROP_FW_CAPS = 0x1005;

constexpr uint32_t WYX_NPU_FEATURE_MULTI_IN_FLIGHT = 1u << 0;
// Bit 1 is skipped, so both features together read as 1 | 4 = 5.
constexpr uint32_t WYX_NPU_FEATURE_DMA_COHERENT = 1u << 2;

struct ion_allocation_data {
  uint64_t len;
  uint32_t heap_id_mask;
  uint32_t flags;
  uint32_t fd;  // returned
  uint32_t unused;
};

// These check total sizes only; swapping two fields of equal width still compiles but changes the
// layout for both sides.
static_assert(sizeof(ykm_npu_map_buf) == 16, "");
static_assert(sizeof(ykm_npu_unmap_buf) == 16, "");
static_assert(sizeof(ykm_npu_unload_network) == 4, "");
static_assert(sizeof(ykm_npu_load_network_v2) == 56, "");
static_assert(sizeof(wyx_patch_entry) == 24, "");
static_assert(sizeof(ykm_npu_exec_network_v2) == 40, "");
static_assert(sizeof(ykm_npu_buffer_entry) == 16, "");
static_assert(sizeof(wyx_npu_property) == 44, "");
static_assert(sizeof(ion_allocation_data) == 24, "");
