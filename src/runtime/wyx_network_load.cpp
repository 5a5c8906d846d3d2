#include "runtime/wyx_network_load.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/host_aco.h"
#include "runtime/os_layer.h"
#include "runtime/wyx_buffer_group.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_dsp.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_info.h"

namespace {

constexpr uint32_t kDspMaxConcurrent = 4;
constexpr uint32_t kDspTimeoutUs = 60000000;
constexpr uint32_t kHandleControlUnsignedPd = 2;
constexpr uint32_t kSessionControlUnsignedPd = 2;
constexpr uint32_t kDspDomain = 3;

uint32_t rd32(const void* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 4);
  return v;
}

float since_ms(const os_timestamp& start) { return os_elapsed_ms(start, os_get_timestamp()); }

uint32_t map_record(wyx_network_context* ctx, wyx_memory_record& r) {
  return ioctl_map_wyx_buf(ctx->npu_fd, r.fd, r.size, &r.npu_addr);
}

// Writes the data and the set's intermediate addresses into one blob copy.
uint32_t patch_copy(wyx_network_context* ctx, uint8_t* copy, int fd, const wyx_memory_record& intermediates) {
  const os_timestamp start = os_get_timestamp();
  if (ctx->blob.size < HOST_ACO_HEADER_SIZE || host_aco_verify_header(copy) != 0 ||
      host_aco_init_container(&ctx->aco, copy, ctx->blob.size) != 0) {
    WYX_LOGE(ctx, "wyx_load_network_v2: aco init failure");
    return 1;
  }
  const bool v1 = rd32(copy, 8) < HOST_ACO_VERSION_V2_LOCATIONS;
  auto patch = v1 ? host_aco_patch_by_encoded_id_v1 : host_aco_patch_by_encoded_id_v2;
  uint32_t status = 0;
  wyx_controller_sync_start(fd, DMA_BUF_SYNC_RW);
  const uint32_t data_id = static_cast<uint32_t>(ctx->network_data_id);
  if (ctx->network_data.size != 0 && patch(&ctx->aco, data_id, ctx->network_data.npu_addr) != 0) {
    WYX_LOGE(ctx, "wyx_load_network_v2(): Patching Failure - network buffer %x", data_id);
    status = 1;
  }
  const uint32_t inter_id = static_cast<uint32_t>(ctx->intermediates_id);
  if (status == 0 && intermediates.size != 0 && patch(&ctx->aco, inter_id, intermediates.npu_addr) != 0) {
    WYX_LOGE(ctx, "wyx_load_network_v2(): Patching Failure - intermediate buffer %x", inter_id);
    status = 1;
  }
  wyx_controller_sync_end(fd, DMA_BUF_SYNC_RW);
  WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [load network] - patching: [%.3f] ms", since_ms(start));
  return status;
}

// Dual compute arrays: two patched copies of the blob end to end, and a
// second, zeroed set of intermediates for the second array.
uint32_t prepare_dual(wyx_network_context* ctx) {
  ctx->second_blob = wyx_memory_record{};
  // Two copies must fit the record's 32-bit size, or they would be copied
  // into a wrapped, much smaller allocation.
  const uint64_t copies_size = 2 * static_cast<uint64_t>(ctx->blob.size);
  ctx->second_blob.size = static_cast<uint32_t>(copies_size);
  if (copies_size > UINT32_MAX || wyx_controller_memory_alloc(ctx, &ctx->second_blob) != 0) {
    ctx->second_blob = wyx_memory_record{};
    WYX_LOGE(ctx, "Couldn't allocate dual ACO");
    return 2;
  }
  if (map_record(ctx, ctx->second_blob) != 0) {
    WYX_LOGE(ctx, "Dual aco buffer mapping failure");
    return 2;
  }
  if (ctx->intermediates.size != 0) {
    ctx->second_intermediates = wyx_memory_record{};
    ctx->second_intermediates.size = ctx->intermediates.size;
    if (wyx_controller_memory_alloc(ctx, &ctx->second_intermediates) != 0) {
      WYX_LOGE(ctx, "Couldn't allocate second set of intermediates");
      return 2;
    }
    if (map_record(ctx, ctx->second_intermediates) != 0) {
      WYX_LOGE(ctx, "Couldn't map second set of intermediates");
      return 2;
    }
    wyx_controller_sync_start(ctx->second_intermediates.fd, DMA_BUF_SYNC_RW);
    std::memset(ctx->second_intermediates.cpu_addr, 0, ctx->second_intermediates.size);
    wyx_controller_sync_end(ctx->second_intermediates.fd, DMA_BUF_SYNC_RW);
    ctx->second_intermediates_id = ctx->intermediates_id;
  }
  auto* copies = static_cast<uint8_t*>(ctx->second_blob.cpu_addr);
  wyx_controller_sync_start(ctx->second_blob.fd, DMA_BUF_SYNC_RW);
  std::memcpy(copies, ctx->blob.cpu_addr, ctx->blob.size);
  std::memcpy(copies + ctx->blob.size, ctx->blob.cpu_addr, ctx->blob.size);
  wyx_controller_sync_end(ctx->second_blob.fd, DMA_BUF_SYNC_RW);
  if (patch_copy(ctx, copies, ctx->second_blob.fd, ctx->intermediates) != 0) {
    WYX_LOGE(ctx, "Primary aco patch failure");
    return 1;
  }
  if (patch_copy(ctx, copies + ctx->blob.size, ctx->second_blob.fd, ctx->second_intermediates) != 0) {
    WYX_LOGE(ctx, "Secondary aco patch failure");
    return 1;
  }
  return 0;
}

// Every patch location of every input, then output, for the driver. The
// collection stops at a buffer without locations; what is sent is exactly
// what was collected.
std::vector<wyx_patch_entry> collect_patch_entries(const wyx_network_context* ctx) {
  std::vector<wyx_patch_entry> entries;
  const auto add = [&](const _wyx_buffer_v2_t& b) {
    const std::vector<host_aco_location> locs = host_aco_patch_locations(&ctx->aco, b.desc.buffer_id);
    for (const host_aco_location& l : locs)
      entries.push_back(wyx_patch_entry{b.desc.buffer_id, l.chunk_id, l.width, l.bit_count, l.bit_offset, l.location});
    return !locs.empty();
  };
  bool more = true;
  for (uint32_t i = 0; more && i < ctx->num_inputs; ++i) more = add(ctx->inputs[i]);
  for (uint32_t i = 0; more && i < ctx->num_outputs; ++i) more = add(ctx->outputs[i]);
  if (ctx->dual)
    entries.push_back(wyx_patch_entry{ctx->second_blob.npu_addr + ctx->blob.size, 0, 0, 0, 0, 0});
  return entries;
}

uint32_t load_into_driver(wyx_network_context* ctx, const wyx_network_info* info) {
  const os_timestamp start = os_get_timestamp();
  std::vector<wyx_patch_entry> entries;
  try {
    entries = collect_patch_entries(ctx);
  } catch (const std::bad_alloc&) {
    WYX_LOGE(ctx, "Allocate patchInfo mem failed");
    return 1;
  }
  const wyx_memory_record& blob = ctx->dual ? ctx->second_blob : ctx->blob;
  ykm_npu_load_network_v2 request{};
  request.blob_npu_addr = blob.npu_addr;
  request.patch_entries = entries.empty() ? 0 : reinterpret_cast<uintptr_t>(entries.data());
  request.blob_fd = static_cast<uint32_t>(blob.fd);
  request.blob_size = ctx->blob.size;
  request.header_size = rd32(ctx->blob.cpu_addr, 4) + rd32(ctx->blob.cpu_addr, 20);
  request.flags = (ctx->dual ? YKM_NPU_LOAD_DUAL_BLOB : 0) | (g_wyx_hw.buffer_id_bypass ? YKM_NPU_LOAD_BUFFER_ID_BYPASS : 0);
  request.power_level = (info->flags & WYX_NET_POWER_SET) ? info->power_level : 0;
  request.layer_count = info->num_layers;
  request.num_patch_entries = static_cast<uint32_t>(entries.size());
  if (wyx_platform::ioctl(ctx->npu_fd, YKM_NPU_LOAD_NETWORK_V2, &request) != 0) {
    WYX_LOGE(ctx, "Could not load network, IOCTL failure");
    return 1;
  }
  ctx->network_handle = request.network_handle;
  WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [load network] - LA kernel and HW: [%.3f] ms", since_ms(start));
  return 0;
}

uint32_t open_dsp(wyx_network_context* ctx) {
  uint32_t status = 0;
  if (ctx->dsp_flags & WYX_DSP_UNSIGNED_PD) {
    uint32_t query[3] = {kDspDomain, 1, 0};
    bool supported = remote_handle_control_fn != nullptr && remote_session_control_fn != nullptr &&
                     remote_handle_control_fn(kHandleControlUnsignedPd, query, sizeof(query)) == 0 && query[2] != 0;
    if (supported) {
      uint32_t enable[2] = {kDspDomain, 1};
      supported = remote_session_control_fn(kSessionControlUnsignedPd, enable, sizeof(enable)) == 0;
    }
    if (!supported) {
      WYX_LOGE(ctx, "GWOB Unsigned PD not supported on this device");
      status = 1;
    }
  }
  const int rc = wyx_dsp_open(WYX_DSP_SKEL_URI, &ctx->dsp_handle);
  if (rc != 0) {
    WYX_LOGE(ctx, "Failed to open rpc dsp wyx handle - required for dsp mode, ret value is: %d", rc);
    ctx->dsp_handle = 0;
    return 1;
  }
  const uint8_t open_unsigned = (ctx->dsp_flags & WYX_DSP_UNSIGNED_PD) ? 1 : 0;
  if (wyx_dsp_init(ctx->dsp_handle, open_unsigned, kDspMaxConcurrent, kDspTimeoutUs, 0) != 0) {
    WYX_LOGE(ctx, "Failed to INIT DSP context");
    return 1;
  }
  if (!(ctx->dsp_flags & WYX_DSP_NO_CLOCK_VOTES)) wyx_dsp_set_clock(ctx->dsp_handle, 1);
  uint32_t latency[2] = {1, 0};
  if (g_wyx_remote.control != nullptr)
    g_wyx_remote.control(ctx->dsp_handle, DSPRPC_CONTROL_LATENCY, latency, sizeof(latency));
  ctx->thread_ids[0] = wyx_current_tid();
  if (ctx->thread_id_count == 0) ctx->thread_id_count = 1;
  return status;
}

uint32_t load(wyx_network_context* ctx, const wyx_network_info* info, uint32_t num_groups) {
  // A blob record without memory behind it cannot be mapped or patched.
  if (ctx->blob.cpu_addr == nullptr || ctx->blob.fd <= 0 || ctx->blob.size < HOST_ACO_HEADER_SIZE ||
      map_record(ctx, ctx->blob) != 0) {
    WYX_LOGE(ctx, "ACO buffer mapping failure");
    return 2;
  }
  if (ctx->network_data.size != 0 && map_record(ctx, ctx->network_data) != 0) {
    WYX_LOGE(ctx, "Network buffer mapping failure");
    return 2;
  }
  if (ctx->intermediates.size != 0 && map_record(ctx, ctx->intermediates) != 0) {
    WYX_LOGE(ctx, "Intermediate buffer mapping failure");
    return 2;
  }
  if (!ctx->dual) {
    if (patch_copy(ctx, static_cast<uint8_t*>(ctx->blob.cpu_addr), ctx->blob.fd, ctx->intermediates) != 0) {
      WYX_LOGE(ctx, "Failure in load network when patching");
      return 1;
    }
  } else if (const uint32_t status = prepare_dual(ctx)) {
    return status;
  }
  const size_t in_bytes = sizeof(_wyx_buffer_v2_t) * info->num_inputs;
  const size_t out_bytes = sizeof(_wyx_buffer_v2_t) * info->num_outputs;
  ctx->inputs = static_cast<_wyx_buffer_v2_t*>(std::malloc(in_bytes == 0 ? 1 : in_bytes));
  ctx->outputs = static_cast<_wyx_buffer_v2_t*>(std::malloc(out_bytes == 0 ? 1 : out_bytes));
  if (ctx->inputs == nullptr || ctx->outputs == nullptr ||
      (in_bytes != 0 && info->inputs == nullptr) || (out_bytes != 0 && info->outputs == nullptr)) {
    WYX_LOGE(ctx, "Failure in load network when filling in buffer descriptors");
    return 1;
  }
  if (in_bytes != 0) std::memcpy(ctx->inputs, info->inputs, in_bytes);
  if (out_bytes != 0) std::memcpy(ctx->outputs, info->outputs, out_bytes);
  ctx->num_inputs = info->num_inputs;
  ctx->num_outputs = info->num_outputs;
  if (const uint32_t status = load_into_driver(ctx, info)) return status;
  if (!ctx->host_mode) {
    if (const uint32_t status = open_dsp(ctx)) return status;
  }
  if (wyx_create_buffer_group_list(ctx, num_groups, ctx->num_inputs, ctx->inputs, ctx->num_outputs, ctx->outputs,
                                   &ctx->groups) != 0) {
    WYX_LOGE(ctx, "Could not create buffer groups");
    return 2;
  }
  ctx->num_prealloc_groups = num_groups;
  return 0;
}

bool unmap(wyx_network_context* ctx, wyx_memory_record& r, const char* failure) {
  if (r.size == 0 || r.fd == 0 || r.npu_addr == 0) return true;
  const bool ok = ioctl_unmap_wyx_buf(ctx->npu_fd, r.fd, r.npu_addr) == 0;
  if (!ok) WYX_LOGE(ctx, "%s", failure);
  r.npu_addr = 0;
  return ok;
}

bool free_owned(wyx_network_context* ctx, wyx_memory_record& r, const char* failure) {
  if (r.cpu_addr == nullptr && r.fd == 0) return true;
  const uint32_t status = wyx_controller_memory_free(ctx, &r);
  // 4 only says the record was never mapped on the accelerator.
  const bool ok = status == 0 || status == 4;
  if (!ok) WYX_LOGE(ctx, "%s", failure);
  r = wyx_memory_record{};
  return ok;
}

}  // namespace

extern "C" {

uint32_t wyx_controller_load_network(wyx_network_context* ctx, const wyx_network_info* info,
                                     uint32_t num_prealloc_groups, uint8_t host_mode, uint32_t dsp_flags) {
  if (ctx == nullptr) {
    WYX_LOGE(nullptr, "%s: Invalid network context", __func__);
    return 4;
  }
  if (info == nullptr) return 4;
  const os_timestamp start = os_get_timestamp();
  ctx->host_mode = host_mode;
  ctx->dsp_flags = dsp_flags;
  ctx->network_data_id = info->network_data_id;
  ctx->network_data = info->network_data;
  ctx->intermediates_id = info->intermediates_id;
  ctx->intermediates = info->intermediates;
  ctx->blob = info->blob;
  uint32_t status = load(ctx, info, num_prealloc_groups);
  if (status != 0) {
    // A failed load leaves no mapping and no network behind.
    wyx_controller_unload_network(ctx);
  } else if (info->flags & WYX_NET_DCVS_SET) {
    if (wyx_controller_set_dcvs_param(ctx, info->dcvs_value) != 0) {
      WYX_LOGE(ctx, "Could not set DCVS param: %d", static_cast<int>(info->dcvs_value));
      status = 1;
    }
  }
  WYX_LOG(ctx, WYX_LOG_STATS, "Stats: [load network] - overall: [%.3f] ms", since_ms(start));
  return status;
}

uint32_t wyx_controller_unload_network(wyx_network_context* ctx) {
  if (ctx == nullptr) return 4;
  const os_timestamp start = os_get_timestamp();
  uint32_t status = 0;
  if (ctx->groups != nullptr) {
    if (wyx_destroy_buffer_group_list(ctx->groups) != 0) WYX_LOGE(ctx, "Could not destroy buffer group list");
    std::free(ctx->groups);
    ctx->groups = nullptr;
  }
  std::free(ctx->inputs);
  std::free(ctx->outputs);
  ctx->inputs = ctx->outputs = nullptr;
  ctx->num_inputs = ctx->num_outputs = 0;
  if (!unmap(ctx, ctx->network_data, "Network buffer unmapping failure")) status = 2;
  if (!unmap(ctx, ctx->blob, "ACO buffer unmapping failure")) status = 2;
  if (!unmap(ctx, ctx->intermediates, "Intermediate buffer unmapping failure")) status = 2;
  if (!free_owned(ctx, ctx->second_blob, "Dual ACO buffer freeing failure")) status = 2;
  if (!free_owned(ctx, ctx->second_intermediates, "Second intermediate buffer freeing failure")) status = 2;
  if (ctx->network_handle != 0) {
    const os_timestamp t = os_get_timestamp();
    ykm_npu_unload_network request{ctx->network_handle};
    // A refused unload leaves the network loaded in the driver; nothing but
    // this line says so. An earlier unmapping failure stays reported.
    if (wyx_platform::ioctl(ctx->npu_fd, YKM_NPU_UNLOAD_NETWORK, &request) != 0) {
      WYX_LOGE(ctx, "Could not unload network 0x%x, IOCTL failure", ctx->network_handle);
      if (status == 0) status = 1;
    }
    ctx->network_handle = 0;
    WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [unload network] - LA kernel and HW: [%.3f] ms", since_ms(t));
  }
  if (!ctx->host_mode && ctx->dsp_handle != 0) {
    if (wyx_dsp_close(ctx->dsp_handle) != 0) WYX_LOGE(ctx, "Could not close the GWOB driver handle");
    ctx->dsp_handle = 0;
  }
  ctx->aco = host_aco_container{};
  WYX_LOG(ctx, WYX_LOG_STATS, "Stats: [unload network] - overall: [%.3f] ms", since_ms(start));
  return status;
}

void wyx_controller_print_network_information(const wyx_network_context* ctx) {
  if (ctx == nullptr || wyx_log_level() < WYX_LOG_VERBOSE) return;
  WYX_LOGV(ctx, "===============================================================");
  WYX_LOGV(ctx, "WYX Compiled Network Information");
  WYX_LOGV(ctx, "===============================================================");
  WYX_LOGV(ctx, "Network Handle is: 0x%x", ctx->network_handle);
  WYX_LOGV(ctx, "Num Input Buffers: %d", static_cast<int>(ctx->num_inputs));
  WYX_LOGV(ctx, "Num Output Buffers: %d", static_cast<int>(ctx->num_outputs));
  for (uint32_t i = 0; i < ctx->num_inputs; ++i) {
    WYX_LOGV(ctx, "************************\nInput Buffer: %d\nCalculated Buffer Size: %d bytes\n************************",
             static_cast<int>(ctx->inputs[i].desc.buffer_id),
             static_cast<int>(wyx_controller_calculate_buffer_size(&ctx->inputs[i].desc)));
    wyx_controller_print_buffer_info(ctx, &ctx->inputs[i].desc);
  }
  for (uint32_t i = 0; i < ctx->num_outputs; ++i) {
    WYX_LOGV(ctx,
             "************************\nOutput Buffer: %d\nCalculated Buffer Size: %d bytes\n************************",
             static_cast<int>(ctx->outputs[i].desc.buffer_id),
             static_cast<int>(wyx_controller_calculate_buffer_size(&ctx->outputs[i].desc)));
    wyx_controller_print_buffer_info(ctx, &ctx->outputs[i].desc);
  }
}

}  // extern "C"
