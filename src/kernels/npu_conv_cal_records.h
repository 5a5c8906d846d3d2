#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernels/npu_conv_loop_traits.h"
#include "kernels/npu_activation_descriptor.h"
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

// The output activation entry: the rounding, scale and shift of the
// activation record, or a cubic approximation's parameters and tables.
inline npu_cal_activation output_activation(const npu_activation_descriptor& a, uint32_t code,
                                            uint8_t round, bool out_signed, uint32_t valid_count,
                                            uint32_t prelu_source,
                                            const npu_cal_ins_predicate& last) {
  npu_cal_activation out{};
  out.index = NPU_CAL_DEST_OUTPUT;
  out.entry_count = 1;
  npu_cal_activation_entry& e = out.entry[0];
  e.tag = -1;
  e.type = code;
  e.predicate = last;
  e.prelu_source = prelu_source;
  e.rnd_mode = round;
  e.valid_count = valid_count;
  e.out_sgnd_en = out_signed ? 1 : 0;
  e.rnd2_mode = round;
  e.scale_sel = 1;
  if (e.type == npu_cal_activation_entry::kCubic) {
    const npu_cubic_descriptor& c = a.cubic;
    e.rnd1_val = c.k;
    e.alpha = static_cast<uint16_t>(c.in_mult);
    e.k_val = c.in_offset;
    e.scale = c.m & 0xFFFF;
    e.rnd2_val = c.p & 0xFF;
    e.out_offset = c.out_offset;
    e.lut0 = c.lut0;
    e.lut1 = c.lut1;
  } else {
    e.rnd1_val = a.k;
    e.scale = a.m;
    e.rnd2_val = a.p;
  }
  return out;
}

// Partial sums leave unchanged on every pass but the last.
inline npu_cal_activation psum_pass_through(const npu_cal_ins_predicate& not_last) {
  npu_cal_activation psum{};
  psum.index = NPU_CAL_DEST_PSUM_OUT;
  psum.entry_count = 1;
  psum.entry[0].tag = -1;
  psum.entry[0].type = 0;
  psum.entry[0].predicate = not_last;
  return psum;
}

}  // namespace npu_conv_cal
