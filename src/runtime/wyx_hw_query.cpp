#include "runtime/wyx_hw_query.h"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>

#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_log.h"

wyx_hw_state g_wyx_hw = {0, false, false, false, false, 1, 0};

namespace {

enum class hw_kind { v1_1, v2_0_single, v2_0_dual, unsupported };

struct hw_version_row {
  uint32_t reported;
  hw_kind kind;
};

// Versions the driver reports, in the order the driver documents them.
constexpr hw_version_row kHwVersions[] = {
    {0x10010000, hw_kind::v1_1},
    {0x10020000, hw_kind::v1_1},
    {0x20000000, hw_kind::v2_0_dual},
    {0x20010000, hw_kind::v2_0_single},
    {0x20020000, hw_kind::v2_0_single},
    {0x20030000, hw_kind::v2_0_single},
};

struct chip_row {
  uint32_t soc_id;
  hw_kind kind;
};

// Chips whose driver predates the hardware-version property.
constexpr chip_row kChips[] = {
    {321, hw_kind::v1_1},
    {339, hw_kind::v1_1},
    {356, hw_kind::v2_0_single},
    {360, hw_kind::v2_0_single},
    {400, hw_kind::v2_0_dual},
    {415, hw_kind::v2_0_dual},
};

void apply(hw_kind kind) {
  g_wyx_hw.hw_version = kind == hw_kind::v1_1 ? WYX_HW_VERSION_1_1 : WYX_HW_VERSION_2_0;
  g_wyx_hw.dual = kind == hw_kind::v2_0_dual;
}

bool get_prop(int fd, uint32_t id, uint32_t num_params, wyx_npu_property& prop) {
  std::memset(&prop, 0, sizeof(prop));
  prop.prop_id = id;
  prop.num_params = num_params;
  return wyx_platform::ioctl(fd, YKM_NPU_GET_PROP, &prop) == 0;
}

// The chip identifier decides when the driver does not know the property.
uint32_t query_chip() {
  const char* path = wyx_platform::file_exists(SOC_ID_PATH) ? SOC_ID_PATH : SOC_ID_FALLBACK_PATH;
  const int fd = wyx_platform::open(path, O_RDONLY);
  if (fd < 0) {
    WYX_LOGE(nullptr, "Couldn't query SOC");
    return 1;
  }
  char text[5] = {};
  const long n = wyx_platform::read(fd, text, 4);
  wyx_platform::close(fd);
  if (n < 0) {
    WYX_LOGE(nullptr, "Couldn't query SOC");
    return 1;
  }
  const uint32_t id = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  for (const chip_row& row : kChips) {
    if (row.soc_id == id) {
      apply(row.kind);
      return 0;
    }
  }
  WYX_LOGE(nullptr, "Undetected HW platform type: %d", static_cast<int>(id));
  return 1;
}

}  // namespace

extern "C" {

uint32_t wyx_controller_init_hw_query() {
  // Nothing of an earlier query survives a new one.
  g_wyx_hw = wyx_hw_state{0, false, false, false, false, 1, 0};
  const int fd = wyx_platform::open(YKM_NPU_DEVICE_PATH, O_RDONLY);
  if (fd < 0) {
    WYX_LOGE(nullptr, "open %s failed", YKM_NPU_DEVICE_PATH);
    return 1;
  }
  uint32_t result = 0;
  wyx_npu_property prop;
  if (get_prop(fd, WYX_NPU_PROP_HW_VERSION, 1, prop)) {
    WYX_LOGV(nullptr, "HW Version Reported: 0x%x", prop.params[0]);
    hw_kind kind = hw_kind::unsupported;
    for (const hw_version_row& row : kHwVersions)
      if (row.reported == prop.params[0]) kind = row.kind;
    if (kind == hw_kind::unsupported) {
      WYX_LOGE(nullptr, "Unsupported ASIC");
      result = 1;
    } else {
      apply(kind);
    }
  } else {
    WYX_LOGE(nullptr, "Get HW version not supported");
    result = query_chip();
  }
  if (!get_prop(fd, WYX_NPU_PROP_FEATURES, 1, prop)) {
    WYX_LOGE(nullptr, "Get HW features not supported");
  } else {
    if (prop.params[0] & WYX_NPU_FEATURE_MULTI_IN_FLIGHT) {
      g_wyx_hw.multi_in_flight = true;
      WYX_LOGV(nullptr, "Multi-executes supported");
    }
    if (prop.params[0] & WYX_NPU_FEATURE_DMA_COHERENT) {
      g_wyx_hw.dma_coherent = true;
      WYX_LOGV(nullptr, "DMA Coherent supported");
    }
  }
  const bool full_caps = get_prop(fd, WYX_NPU_PROP_FW_CAPS, 8, prop);
  if (!full_caps) WYX_LOGE(nullptr, "Get FW caps with %d params not supported", 8);
  if (full_caps || get_prop(fd, WYX_NPU_PROP_FW_CAPS, 1, prop)) {
    g_wyx_hw.buffer_id_bypass = (prop.params[0] & (1u << 1)) != 0;
    const uint32_t batches = (prop.params[0] >> 8) & 0xFF;
    g_wyx_hw.max_batches = batches == 0 ? 1 : batches;
    if (full_caps) g_wyx_hw.custom_ops = prop.params[1];
  } else {
    WYX_LOGE(nullptr, "Get FW caps not supported");
  }
  wyx_platform::close(fd);
  return result;
}

uint32_t wyx_controller_get_hw_version() { return g_wyx_hw.hw_version; }
uint32_t wyx_controller_multiple_in_flight_supported() { return g_wyx_hw.multi_in_flight ? 1 : 0; }
uint32_t wyx_controller_dual_cal_supported() { return g_wyx_hw.dual ? 1 : 0; }
uint32_t wyx_controller_is_dma_coherent() { return g_wyx_hw.dma_coherent ? 1 : 0; }
uint32_t wyx_controller_buffer_id_bypass_supported() { return g_wyx_hw.buffer_id_bypass ? 1 : 0; }
uint32_t wyx_controller_get_max_num_batches() { return g_wyx_hw.max_batches; }
uint32_t wyx_controller_get_fw_enabled_custom_ops() { return g_wyx_hw.custom_ops; }

}  // extern "C"
