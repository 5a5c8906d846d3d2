// Scheduling of the compute-array program: the one pass that builds every
// instruction, the roles of the data sources, consumer counts and the
// predicate of the DMIB instruction. Members of npu_cal_section_1_1, like
// the generators (npu_cal_section_1_1_generate.cpp): one class over several
// sources.
#include "isa/Instruction.h"
#include "sections/npu_cal_node.h"
#include "sections/npu_cal_rsb_mgr.h"
#include "sections/npu_cal_section_1_1.h"

int npu_cal_section_1_1::generate_inst_obj() {
  if (generated_) return generate_status_;
  // Each block reads the instructions of the blocks before it: loads their
  // source's sequencers, compute units the loads, non-linear units the
  // compute units, stores the non-linear units and the destination's
  // sequencers, DMIB the final non-linear units.
  int status = 0;
  for (auto& source : in_source_) {
    if (status == 0 && source) status = generate_sigb(*source);
  }
  for (uint32_t type = kNpuCalReadSources; type < kNpuCalSourceSlots; ++type) {
    if (status == 0 && out_source_[type]) status = generate_sigb(*out_source_[type]);
  }
  for (auto& loader : loader_) {
    if (status == 0 && loader) status = generate_load(*loader);
  }
  if (status == 0 && op_) status = generate_cub(*op_);
  for (auto& activation : activation_) {
    if (status == 0 && activation) status = generate_nonlb(*activation);
  }
  for (auto& store : store_) {
    if (status == 0 && store) status = generate_store(*store);
  }
  if (status == 0) status = generate_dmib();
  if (status == 0) status = generate_ccmb();
  // A failed pass is not repeated, and its failure stays the answer: the
  // instructions made before it do not form a program.
  generated_ = true;
  generate_status_ = status;
  return status;
}

CAL_OPERAND_TYPE npu_cal_section_1_1::get_operand_type(int source_type) const {
  if (source_type == op_a_source_) return CAL_OPERAND_A;
  if (source_type == op_b_source_) return CAL_OPERAND_B;
  if (source_type < static_cast<int>(kNpuCalReadSources) || source_type == op_c_source_) {
    return CAL_OPERAND_C;
  }
  if (source_type == 5 || source_type == 6) return CAL_OPERAND_OUTPUT;
  return CAL_OPERAND_NONE;
}

int npu_cal_section_1_1::set_ns(int rsb, int tag, int ns) {
  const int block = rsb_mgr_->getHw(rsb);
  if (block >= kBlocks) return -4;
  for (auto& column : node_[block]) {
    if (!column) continue;
    for (int i = 0; i < column->instructionCount(); ++i) {
      Instruction* ins = column->getInstruction(i);
      if (ins->RSB == static_cast<uint32_t>(rsb) && ins->tag == static_cast<uint32_t>(tag)) {
        ins->SetNs(ns);
      }
    }
  }
  return 0;
}

std::vector<npu_cal_ins_predicate> npu_cal_section_1_1::gather_all_nonlb_predicates() const {
  std::vector<npu_cal_ins_predicate> list;
  for (uint32_t slot = 5; slot <= 6; ++slot) {
    if (!activation_[slot]) continue;
    const npu_cal_activation& a = *activation_[slot];
    for (int32_t i = 0; i < a.entry_count; ++i) {
      if (a.entry[i].predicate.count > 0) list.push_back(a.entry[i].predicate);
    }
  }
  return list;
}

bool npu_cal_section_1_1::combine_predicates(const std::vector<npu_cal_ins_predicate>& list,
                                             std::vector<npu_cal_ins_predicate>& out) {
  out.clear();
  const size_t n = list.size();
  if (n == 0) return false;
  if (n == 1) {
    out.push_back(list[0]);
    return false;
  }
  std::vector<bool> used(n, false);
  for (size_t i = 0; i + 1 < n; ++i) {
    if (used[i]) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (used[j]) continue;
      npu_cal_ins_predicate merged{};
      if (list[i].combine(list[j], merged)) {
        out.push_back(merged);
        used[i] = true;
        used[j] = true;
        break;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!used[i]) out.push_back(list[i]);
  }
  return out.size() < n;
}

int npu_cal_section_1_1::derive_dmib_predicate(npu_cal_ins_predicate& out) const {
  // A final entry without conditions always runs, so the DMIB instruction
  // would never run: the program needs none.
  for (uint32_t slot = 5; slot <= 6; ++slot) {
    if (!activation_[slot]) continue;
    const npu_cal_activation& a = *activation_[slot];
    for (int32_t i = 0; i < a.entry_count; ++i) {
      if (a.entry[i].predicate.count == 0) return 0;
    }
  }
  std::vector<npu_cal_ins_predicate> list = gather_all_nonlb_predicates();
  if (list.empty()) return 0;
  std::vector<npu_cal_ins_predicate> next;
  while (list.size() > 1 && combine_predicates(list, next)) list.swap(next);
  if (list.size() > 1) return -1;
  if (list[0].count == 0) return 0;
  out = list[0];
  out.neg = !out.neg;
  return 1;
}
