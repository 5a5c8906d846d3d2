#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernels/npu_conv_loop_traits.h"
#include "kernels/npu_activation_descriptor.h"
#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_conv_tnti_tiling.h"
#include "kernels/npu_tensor_descriptor.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

// Record builders shared by the compute-array programs of the channel-
// major convolution and deconvolution kernels.
namespace npu_conv_cal {

inline npu_cal_ins_predicate predicate(bool neg, uint32_t condition,
                                       std::initializer_list<uint32_t> loops) {
  return npu_cal_record_builder::predicate(neg, condition, loops);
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

// A source of the tiling's descriptor with its quantisation from the item;
// a reset loop past the source's last loop resets none.
inline npu_cal_data_source make_source(npu_cal_source_type type, const npu_data_descriptor_i& d,
                                       const npu_tensor_descriptor& item,
                                       std::initializer_list<npu_cal_loop> loops,
                                       uint32_t reset_loop = 13) {
  npu_cal_data_source s = npu_cal_record_builder::source(type, d, item, loops);
  s.iter_reset_loop = static_cast<int32_t>(reset_loop);
  return s;
}

inline uint32_t wrap(uint64_t stride, int32_t tcm) {
  return npu_cal_record_builder::wrap(stride, tcm);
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
  e = npu_cal_record_builder::activation_entry(code, a, 0);
  e.predicate = last;
  e.prelu_source = prelu_source;
  e.rnd_mode = round;
  e.valid_count = valid_count;
  e.out_sgnd_en = out_signed ? 1 : 0;
  e.rnd2_mode = round;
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

inline int configure_loader(npu_cal_section& cal, npu_cal_source_type source, uint32_t kind,
                            int32_t tag, const npu_cal_ins_predicate& p) {
  npu_cal_data_loader l = npu_cal_record_builder::loader(source, kind, tag, p);
  return cal.configure(NPU_CAL_CONFIGURE_DATA_LOADER, &l);
}

// The input and weight loaders, then the accumulator's: the biases on a
// tile's first accumulation step, the saved partial sums on every later
// one.
inline int configure_mac_loaders(npu_cal_section& cal, const npu_conv_tnti_tiling& t,
                                 const npu_cal_ins_predicate& first_step) {
  const bool wide = wide_macs(t);
  const uint32_t accumulator_load = npu_hw::VERSION == NPU_VERSION_1_1 ? 6 : 10;
  const npu_cal_ins_predicate always{};
  int status = configure_loader(cal, NPU_CAL_SOURCE_INPUT, wide ? 9 : 1, -1, always);
  status |= configure_loader(cal, NPU_CAL_SOURCE_KERNEL, wide ? 11 : 0, -1, always);
  status |= configure_loader(cal, NPU_CAL_SOURCE_BIAS, accumulator_load, 0, first_step);
  if (t.psum_count != 0) {
    npu_cal_ins_predicate later = first_step;
    later.neg = !later.neg;
    status |= configure_loader(cal, NPU_CAL_SOURCE_PSUM_IN, accumulator_load, 0, later);
  }
  return status;
}

// Three entries: a pass-through (the coefficients, when the layer has
// them) and the multiply-accumulate, whose first pixel of a tile takes a
// new weight operand and keeps it while every other pixel reuses it.
inline int configure_mac_operator(npu_cal_section& cal, const npu_conv_tnti_tiling& t,
                                  uint8_t round, uint32_t round_value, uint32_t nop_a,
                                  const npu_cal_ins_predicate& nop_when,
                                  const npu_cal_ins_predicate& first_pixel) {
  constexpr uint32_t kNoOperand = 5;
  npu_cal_data_operator op{};
  op.entry_count = 3;
  npu_cal_operator_entry& nop = op.entry[0];
  nop.tag = 0;
  nop.kind = 10;  // nopc
  nop.op_a = nop_a;
  nop.op_b = kNoOperand;
  nop.op_c = kNoOperand;
  nop.predicate = nop_when;
  for (int i = 1; i <= 2; ++i) {
    npu_cal_operator_entry& e = op.entry[i];
    e.tag = 1;
    e.kind = wide_macs(t) ? 11 : 9;  // meard, mear
    e.op_a = NPU_CAL_SOURCE_INPUT;
    e.op_b = i == 1 ? NPU_CAL_SOURCE_KERNEL : kNoOperand;
    e.op_c = NPU_CAL_SOURCE_BIAS;
    e.op_c_intlv = true;
    e.rnd_mode = round;
    e.rnd_val = round_value;
    e.predicate = first_pixel;
    e.predicate.neg = i == 2;
    e.save_op_b = i == 1;
    e.reuse_op_b = i == 2;
  }
  return cal.configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &op);
}

// The output activation and, with partial sums, their pass-through on
// every step but the last; -4 for an activation the array lacks.
inline int configure_activations(npu_cal_section& cal, const npu_conv_tnti_tiling& t,
                                 const npu_activation_descriptor& a, int code, uint8_t round,
                                 bool out_signed, uint32_t prelu_source,
                                 const npu_cal_ins_predicate& last_step) {
  if (code < 0) {
    return -4;
  }
  npu_cal_activation out = output_activation(a, static_cast<uint32_t>(code), round, out_signed,
                                             t.channel_group, prelu_source, last_step);
  int status = cal.configure(NPU_CAL_CONFIGURE_ACTIVATION, &out);
  if (t.psum_count != 0) {
    npu_cal_ins_predicate not_last = last_step;
    not_last.neg = !not_last.neg;
    npu_cal_activation psum = psum_pass_through(not_last);
    status |= cal.configure(NPU_CAL_CONFIGURE_ACTIVATION, &psum);
  }
  return status;
}

// The output store, the partial-sum store when the tile keeps partial
// sums, and the output as the final destination: its zero point and scale
// make the program's constant block, which 32-bit partial sums cannot
// supply, and without which the program has no binary form.
inline int configure_stores(npu_cal_section& cal, bool psum, uint32_t out_imm,
                            uint32_t psum_imm) {
  npu_cal_data_store out{NPU_CAL_DEST_OUTPUT, 0, out_imm};
  int status = cal.configure(NPU_CAL_CONFIGURE_DATA_STORE, &out);
  if (psum) {
    npu_cal_data_store p{NPU_CAL_DEST_PSUM_OUT, 0, psum_imm};
    status |= cal.configure(NPU_CAL_CONFIGURE_DATA_STORE, &p);
  }
  return status | cal.set_final_data_dest(NPU_CAL_DEST_OUTPUT);
}

}  // namespace npu_conv_cal
