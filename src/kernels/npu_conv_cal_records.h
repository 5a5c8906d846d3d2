#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernels/npu_conv_loop_traits.h"
#include "kernels/npu_conv_tnti_tiling.h"
#include "kernels/npu_tensor_descriptor.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

// Record builders shared by the compute-array programs of the channel-
// major convolution and deconvolution kernels.
namespace npu_conv_cal {

inline npu_cal_ins_predicate predicate(bool neg, uint32_t condition,
                                std::initializer_list<uint32_t> loops) {
  npu_cal_ins_predicate p{};
  p.neg = neg;
  for (uint32_t loop : loops) {
    p.conditions[p.count++] = {loop, condition};
  }
  return p;
}

inline npu_cal_ins_predicate predicate(bool neg, uint32_t condition,
                                const npu_conv_loop_traits::loop_set& loops) {
  npu_cal_ins_predicate p{};
  p.neg = neg;
  for (uint32_t i = 0; i < loops.count; ++i) {
    p.conditions[p.count++] = {loops.loops[i], condition};
  }
  return p;
}

// Loops 3 to 9 accumulate one output pixel: input-channel blocks and
// groups, MAC groups and the kernel window.
npu_cal_ins_predicate accumulation(bool neg, uint32_t condition) {
  return predicate(neg, condition, {3, 4, 5, 6, 7, 8, 9});
}

inline bool wide_macs(const npu_conv_tnti_tiling& t) {
  return npu_hw::VERSION != NPU_VERSION_1_1 && t.num_macs == 64;
}

// A source of the tiling's descriptor with its quantisation from the item.
inline npu_cal_data_source make_source(npu_cal_source_type type, const npu_data_descriptor_i& d,
                                       const npu_tensor_descriptor& item,
                                       std::initializer_list<npu_cal_loop> loops,
                                       uint32_t reset_loop = 13) {
  npu_cal_data_source s{};
  s.type = static_cast<int32_t>(type);
  s.mem_sel = static_cast<uint32_t>(d.tcm);
  s.init = d.tcm_addr;
  for (const npu_cal_loop& l : loops) {
    s.loop[s.loop_count++] = l;
  }
  s.lm_en = d.enable_sync;
  s.sync_en = d.enable_sync;
  s.sync_buffer_count = d.sync_buf_count;
  s.iter_reset_loop = static_cast<int32_t>(reset_loop);  // past the last loop: none
  s.iter_cnt_check_sync = 0;
  s.data_width = 8 * d.tcm_bpv;
  s.is_signed = item.is_signed;
  s.quant = item.quant;
  s.offset = item.offset;
  s.delta = item.delta;
  s.min = item.min;
  s.max = item.max;
  return s;
}

// Strides that wrap around the TCM: modulo 65536 on hardware 1.1, the
// TCM's size on 2.0.
inline uint32_t wrap(uint64_t stride, int32_t tcm) {
  const uint64_t m = npu_hw::VERSION == NPU_VERSION_1_1
                         ? 65536
                         : npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm));
  return static_cast<uint32_t>(m == 0 ? stride : stride % m);
}

}  // namespace npu_conv_cal
