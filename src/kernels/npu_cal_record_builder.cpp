/*
 * Fills compute-array records from tiling, item and activation descriptors, so that kernels share
 * one mapping. The methods keep no state: each starts from a zeroed record, sets the common fields
 * and returns it by value. Callers then adjust what is theirs, such as the reset loop or rounding
 * mode, before configuring a section.
 */
#include "kernels/npu_cal_record_builder.h"

#include "sections/npu_hw.h"

npu_cal_ins_predicate npu_cal_record_builder::predicate(bool neg, uint32_t condition,
                                                        std::initializer_list<uint32_t> loops) {
  npu_cal_ins_predicate p{};
  p.neg = neg;
  for (uint32_t loop : loops) {
    // The list must fit the fixed conditions array; an empty one leaves count at 0.
    p.conditions[p.count++] = {loop, condition};
  }
  return p;
}

npu_cal_data_source npu_cal_record_builder::source(npu_cal_source_type type,
                                                   const npu_data_descriptor_i& d,
                                                   const npu_tensor_descriptor& item,
                                                   std::initializer_list<npu_cal_loop> loops) {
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
  // Bytes per value become bits: 2 gives 16.
  s.data_width = 8 * d.tcm_bpv;
  s.is_signed = item.is_signed;
  s.quant = item.quant;
  s.offset = item.offset;
  s.delta = item.delta;
  s.min = item.min;
  s.max = item.max;
  // An index past the last loop means no reset, whereas 0 would name the first loop.
  s.iter_reset_loop = static_cast<int32_t>(kNpuCalMaxLoops);
  return s;
}

uint32_t npu_cal_record_builder::wrap(uint64_t stride, int32_t tcm) {
  const uint64_t m = npu_hw::VERSION == NPU_VERSION_1_1
                         ? 65536
                         : npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm));
  // On hardware 1.1 a stride of 70000 becomes 4464 and one of 65536 becomes 0. The zero test
  // avoids a division by zero.
  return static_cast<uint32_t>(m == 0 ? stride : stride % m);
}

npu_cal_data_loader npu_cal_record_builder::loader(uint32_t source, uint32_t kind, int32_t tag,
                                                   const npu_cal_ins_predicate& when) {
  npu_cal_data_loader l{};
  l.source = source;
  l.kind = kind;
  l.op_imm = 0;
  l.entry_count = 1;
  l.entry[0].tag = tag;
  l.entry[0].predicate = when;
  return l;
}

npu_cal_activation_entry npu_cal_record_builder::activation_entry(
    uint32_t code, const npu_activation_descriptor& act, uint32_t k_shift) {
  npu_cal_activation_entry e{};
  e.tag = -1;
  e.type = code;
  e.scale_sel = 1;
  if (code == npu_cal_activation_entry::kCubic) {
    const npu_cubic_descriptor& c = act.cubic;
    e.rnd1_val = c.k;
    e.alpha = static_cast<uint16_t>(c.in_mult);
    e.k_val = c.in_offset;
    // Keeps the low 16 bits only: 0x12345 gives 0x2345.
    e.scale = c.m & 0xFFFF;
    e.rnd2_val = c.p & 0xFF;
    e.out_offset = c.out_offset;
    e.lut0 = c.lut0;
    e.lut1 = c.lut1;
  } else {
    // k_shift counts only here; the cubic branch ignores it.
    e.rnd1_val = act.k + k_shift;
    e.scale = act.m;
    e.rnd2_val = act.p;
  }
  return e;
}
