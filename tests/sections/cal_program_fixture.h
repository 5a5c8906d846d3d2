#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "isa/FieldcodeDefines.h"
#include "isa/Instruction.h"
#include "sections/npu_cal_node.h"
#include "sections/npu_cal_records.h"
#include "sections/npu_cal_section_1_1.h"

// Builders of compute-array records and a compact description of the
// instructions a section makes from them.
namespace cal_test {

inline npu_cal_ins_predicate Pred(std::initializer_list<npu_cal_loop_condition> conditions,
                                  bool neg = false) {
  npu_cal_ins_predicate p{};
  p.neg = neg;
  for (const npu_cal_loop_condition& c : conditions) p.conditions[p.count++] = c;
  return p;
}

// A read or written source of the given loops (outermost first), 8-bit TF8.
inline npu_cal_data_source Source(int32_t type, std::initializer_list<npu_cal_loop> loops,
                                  uint32_t width = 8) {
  npu_cal_data_source s{};
  s.type = type;
  for (const npu_cal_loop& l : loops) s.loop[s.loop_count++] = l;
  s.data_width = width;
  s.quant = 3;
  s.iter_reset_loop = 16;
  s.sync_buffer_count = 1;
  return s;
}

inline npu_cal_data_loader Loader(uint32_t source, uint32_t kind,
                                  std::initializer_list<npu_cal_loader_entry> entries) {
  npu_cal_data_loader l{};
  l.source = source;
  l.kind = kind;
  for (const npu_cal_loader_entry& e : entries) l.entry[l.entry_count++] = e;
  return l;
}

inline npu_cal_loader_entry LoadEntry(int32_t tag = -1, npu_cal_ins_predicate p = {},
                                      uint32_t c_part = 0) {
  npu_cal_loader_entry e{};
  e.tag = tag;
  e.predicate = p;
  e.c_part = c_part;
  return e;
}

inline npu_cal_operator_entry OpEntry(uint32_t kind, uint32_t a, uint32_t b, uint32_t c = 5,
                                      npu_cal_ins_predicate p = {}, int32_t tag = -1) {
  npu_cal_operator_entry e{};
  e.tag = tag;
  e.kind = kind;
  e.op_a = a;
  e.op_b = b;
  e.op_c = c;
  e.predicate = p;
  return e;
}

inline npu_cal_data_operator Operator(std::initializer_list<npu_cal_operator_entry> entries) {
  npu_cal_data_operator o{};
  for (const npu_cal_operator_entry& e : entries) o.entry[o.entry_count++] = e;
  return o;
}

inline npu_cal_activation_entry ActEntry(uint32_t type, npu_cal_ins_predicate p = {},
                                         uint32_t valid_count = 512, int32_t tag = -1) {
  npu_cal_activation_entry e{};
  e.tag = tag;
  e.type = type;
  e.predicate = p;
  e.prelu_source = 5;
  e.valid_count = valid_count;
  return e;
}

inline npu_cal_activation Activation(uint32_t index,
                                     std::initializer_list<npu_cal_activation_entry> entries) {
  npu_cal_activation a{};
  a.index = index;
  for (const npu_cal_activation_entry& e : entries) a.entry[a.entry_count++] = e;
  return a;
}

inline npu_cal_data_store Store(uint32_t dest, uint32_t kind = 0, uint32_t op_imm = 1) {
  return npu_cal_data_store{dest, kind, op_imm};
}

template <class Record>
int Configure(npu_cal_section_1_1& s, npu_cal_configure_type type, const Record& r) {
  return s.configure(type, &r);
}

// "R<rsb>.<rss> t<tag> k<kind> ns<Ns>", the operands present as
// " <rsb>.<rss>.<tag>", then " | name=value" for every field set, in field
// order; values above 0xFFFF in hexadecimal.
inline std::string Describe(const Instruction& ins) {
  std::ostringstream out;
  out << 'R' << ins.RSB << '.' << ins.RSS << " t" << static_cast<int32_t>(ins.tag) << " k"
      << ins.kind << " ns" << ins.Ns;
  for (const Instruction::Operand& o : ins.operands) {
    if (o.RSB == Instruction::kNone) continue;
    out << ' ' << o.RSB << '.' << o.RSS << '.' << o.tag;
  }
  out << " |";
  for (size_t i = 0; i < ins.field_count(); ++i) {
    const CALBitfield& f = ins.field_at(i);
    if (!f.is_set()) continue;
    out << ' ' << field_name[f.code()] << '=';
    if (f.value() > 0xFFFF) {
      out << "0x" << std::hex << f.value() << std::dec;
    } else {
      out << f.value();
    }
  }
  return out.str();
}

inline std::vector<std::string> DescribeNode(const npu_cal_node* node) {
  std::vector<std::string> lines;
  if (node == nullptr) return lines;
  for (int i = 0; i < node->instructionCount(); ++i) lines.push_back(Describe(*node->getInstruction(i)));
  return lines;
}

}  // namespace cal_test

namespace cal_test {

// A small convolution-like program: input (source 0, six loops, the main
// source), weights (1), bias (2, 32-bit wide operand C in two halves) and the
// output (6); multiply-accumulate on the first steps of the window loops,
// saturate and store on the last.
inline void ConfigureConv(npu_cal_section_1_1& s) {
  npu_cal_data_source in = Source(0, {{2, 0x40}, {3, 0x20}, {4, 0x10}, {2, 8}, {3, 2}, {3, 1}});
  in.init = 0x100;
  in.sync_en = true;
  in.sync_buffer_count = 2;
  in.mem_sel = 1;
  in.iter_cnt_max = 4;
  in.iter_cnt_done_sync = 2;
  in.iter_cnt_check_sync = 1;
  in.lm_en = true;
  in.is_signed = true;
  in.offset = -3;
  in.iter_reset_loop = 2;
  npu_cal_data_source w = Source(1, {{8, 0x10}, {9, 1}});
  w.mem_sel = 2;
  w.offset = 5;
  npu_cal_data_source bias = Source(2, {{8, 4}});
  bias.quant = 5;
  npu_cal_data_source out = Source(6, {{4, 0x80}, {8, 0x10}});
  out.sync_en = true;
  out.sync_buffer_count = 4;
  out.iter_cnt_max = 8;
  out.iter_cnt_done_sync = 8;
  out.offset = 7;
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, in);
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, w);
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, bias);
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, out);

  const npu_cal_ins_predicate first = Pred({{3, 0}, {4, 0}, {5, 0}});
  const npu_cal_ins_predicate last = Pred({{3, 1}, {4, 1}, {5, 1}});
  Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(0, 0, {LoadEntry()}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(1, 4, {LoadEntry(2)}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER,
            Loader(2, 0, {LoadEntry(-1, first, 1), LoadEntry(-1, first, 2)}));
  npu_cal_operator_entry mac = OpEntry(7, 0, 1, 2, first, 0);
  mac.rnd_val = 3;
  mac.rnd_mode = 1;
  npu_cal_operator_entry acc = OpEntry(3, 0, 1, 5, Pred({{3, 0}, {4, 0}, {5, 0}}, true), 0);
  acc.rnd_val = 3;
  Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({mac, acc}));
  npu_cal_activation_entry sat = ActEntry(4, last, 512, 0);
  sat.rnd_mode = 1;
  sat.rnd1_val = 5;
  sat.out_sgnd_en = 1;
  sat.rnd2_mode = 1;
  sat.scale_sel = 1;
  sat.scale = 0x4000;
  sat.rnd2_val = 14;
  Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, Activation(6, {sat}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6, 0, 1));
}

}  // namespace cal_test
