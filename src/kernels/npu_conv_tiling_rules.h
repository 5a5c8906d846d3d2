#pragma once

#include <cstdint>
#include <array>

#include "kernels/npu_kernel_enums.h"
#include "kernels/npu_param_value_set.h"
#include "sections/npu_hw.h"

// Small rules the channel-major convolution and deconvolution kernels read
// their tiling keys by.
namespace npu_conv_tiling {

// Channels per stored channel group of the feature maps.
constexpr uint32_t kChannelGroup = 32;

// Keys every candidate of these kernels sets; none may be 0.
constexpr std::array<uint32_t, 8> kTileKeys = {
    NPU_PARAM_XOUT_SLICE, NPU_PARAM_YOUT_SLICE, NPU_PARAM_NO_SLICE, NPU_PARAM_NI_SLICE,
    NPU_PARAM_I_BUF,      NPU_PARAM_K_BUF,      NPU_PARAM_O_BUF,    NPU_PARAM_NUM_MACS,
};
// Keys read only by the kernels that split the window.
constexpr std::array<uint32_t, 2> kWindowKeys = {NPU_PARAM_KX_SLICE, NPU_PARAM_KY_SLICE};

// Loop counters and block counts of the hardware stay below this.
constexpr uint64_t kCounterLimit = 65536;

// Bytes of a TCM; 0xFFFFFFFF for an id above 2.
inline uint64_t tcm_capacity(int32_t tcm) {
  return npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm));
}

inline uint32_t or_default(uint32_t value, uint32_t fallback) {
  return value == npu_param_unset ? fallback : value;
}

// v / macs for the MAC counts of these kernels, 16, 32 or 64: a shift, as
// every candidate divides by its count.
inline uint64_t per_mac_count(uint64_t v, uint32_t macs) {
  return v >> (macs == 16 ? 4 : macs == 32 ? 5 : 6);
}

// v over a channel group of g channels (0 for g = 0): the constant group of
// 32 of these kernels is a shift.
inline uint64_t per_channel_group(uint64_t v, uint32_t g) {
  return g == kChannelGroup ? v / kChannelGroup : g == 0 ? 0 : v / g;
}

inline uint32_t ceil32(uint32_t v) {
  return static_cast<uint32_t>((uint64_t{v} + 31) / 32 * 32);
}

// The keys of a candidate in key order, every value 0; the window keys 4
// and 5 only when `window`.
constexpr npu_param_value_set candidate_keys(bool window) {
  npu_param_value_set set;
  set.add_value(NPU_PARAM_XOUT_SLICE, 0);
  set.add_value(NPU_PARAM_YOUT_SLICE, 0);
  set.add_value(NPU_PARAM_NO_SLICE, 0);
  set.add_value(NPU_PARAM_NI_SLICE, 0);
  if (window) {
    set.add_value(NPU_PARAM_KX_SLICE, 0);
    set.add_value(NPU_PARAM_KY_SLICE, 0);
  }
  set.add_value(NPU_PARAM_I_BUF, 0);
  set.add_value(NPU_PARAM_K_BUF, 0);
  set.add_value(NPU_PARAM_O_BUF, 0);
  set.add_value(NPU_PARAM_NUM_MACS, 0);
  return set;
}
inline constexpr npu_param_value_set kWholeWindowKeys = candidate_keys(false);
inline constexpr npu_param_value_set kSplitWindowKeys = candidate_keys(true);

// Appends one candidate with its pairs in key order; the window keys 4
// and 5 only when `kx` is set. The candidate is the keys' set copied into
// the list and its values written there: a set built aside would be
// cleared by a string store and then copied whole while its last values
// are still on their way to memory, which stalls the copy.
inline void append_candidate(npu_param_space& space, uint32_t xout, uint32_t yout,
                             uint32_t no_slice, uint32_t ni_slice, uint32_t kx, uint32_t ky,
                             uint32_t i_buf, uint32_t k_buf, uint32_t o_buf, uint32_t macs) {
  const bool window = kx != npu_param_unset;
  space.push_back(window ? kSplitWindowKeys : kWholeWindowKeys);
  npu_param_value_set& set = space.back();
  uint32_t i = 0;
  set.set_value_at(i++, xout);
  set.set_value_at(i++, yout);
  set.set_value_at(i++, no_slice);
  set.set_value_at(i++, ni_slice);
  if (window) {
    set.set_value_at(i++, kx);
    set.set_value_at(i++, ky);
  }
  set.set_value_at(i++, i_buf);
  set.set_value_at(i++, k_buf);
  set.set_value_at(i++, o_buf);
  set.set_value_at(i, macs);
}

}  // namespace npu_conv_tiling
