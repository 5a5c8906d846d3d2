// The instruction generators: each turns one configuration record into the
// instructions of one hardware block. Both hardware versions share them;
// npu_cal_hw_traits holds what differs.
#include "isa/CUInstruction.h"
#include "isa/DMIBInstruction.h"
#include "isa/LoadInstruction.h"
#include "isa/NLInstruction.h"
#include "isa/SIGInstruction.h"
#include "isa/StoreInstruction.h"
#include "sections/npu_cal_hw_traits.h"
#include "sections/npu_cal_node.h"
#include "sections/npu_cal_rsb_mgr.h"
#include "sections/npu_cal_section_1_1.h"
#include "sections/npu_ccmb_section.h"

namespace {

using Operand = Instruction::Operand;

constexpr Operand kNoOperand{Instruction::kNone, Instruction::kNone, Instruction::kNone};
constexpr int kCubRsb = 7;
constexpr int kNonlbRsb = 8;
constexpr int kStoreRsb = 9;
constexpr int kDmibRsb = 10;
constexpr uint32_t kLoopsPerSig = 4;
constexpr uint32_t kMaxSigPerSource = 4;

// Collects the outcome of field writes: a value that does not fit is left
// out and the generator reports -1 once it is done.
class FieldWriter {
 public:
  void set(Instruction& ins, uint32_t field, uint32_t value) {
    if (!ins.field_at(field).SetFieldValue(value)) fitted_ = false;
  }
  // Takes in the -1 of a nested write.
  void note(int status) {
    if (status != 0) fitted_ = false;
  }
  int status() const { return fitted_ ? 0 : -1; }

 private:
  bool fitted_ = true;
};

bool HasFreeSlot(const npu_cal_rsb_mgr& mgr, int rsb) {
  for (bool used : mgr.rss_used[rsb]) {
    if (!used) return true;
  }
  return false;
}

bool CarriesZeroPoint(uint32_t quant) { return quant >= 3 && quant <= 5; }

// The compute-unit mnemonic index of an operator kind: the 8- and 16-bit
// forms of kinds 0 to 9 lie side by side, nopc and meard8 have one form.
// -1 for a kind or width without a mnemonic.
int CuKindIndex(const npu_cal_hw_traits& hw, uint32_t kind, uint32_t width) {
  if (kind > hw.max_operator_kind) return -1;
  if (kind == 10) return 20;
  if (kind == 11) return 21;
  if (width != 8 && width != 16) return -1;
  return static_cast<int>(2 * kind + (width == 16 ? 1 : 0));
}

// Non-linear mnemonic indices.
constexpr uint32_t kNlsat16 = 2;
constexpr uint32_t kNlsat32 = 3;
constexpr uint32_t kCubic16 = 5;
constexpr uint32_t kCubic32 = 6;
constexpr uint32_t kNlnop = 8;
constexpr uint32_t kSt128 = 4;
constexpr uint32_t kMaxStoreKind = 4;

Operand OperandOf(const Instruction& ins) { return {ins.RSB, ins.RSS, ins.tag}; }

}  // namespace

uint32_t npu_cal_section_1_1::take_tag(int rsb, int32_t requested) {
  if (requested == -1) return static_cast<uint32_t>(rsb_mgr_->getTag(rsb));
  // An explicit tag already taken is shared with the instruction holding it.
  rsb_mgr_->useTag(rsb, requested);
  return static_cast<uint32_t>(requested);
}

int npu_cal_section_1_1::apply_predicate(Instruction& ins, uint32_t mask_field,
                                         uint32_t code_field, uint32_t neg_field,
                                         const npu_cal_ins_predicate& predicate) const {
  const npu_cal_data_source* main = main_data_source();
  if (main == nullptr) return -4;
  uint32_t code = 0;
  uint32_t mask = 0;
  if (predicate.get_control_mask_code(main->loop_count, code, mask) != 0) return -4;
  FieldWriter w;
  w.set(ins, mask_field, mask);
  w.set(ins, code_field, code);
  w.set(ins, neg_field, predicate.neg ? 1 : 0);
  return w.status();
}

int npu_cal_section_1_1::generate_sigb(npu_cal_data_source& source) {
  return sigb_body(kNpuCalHw11, source);
}
int npu_cal_section_1_1::generate_load(npu_cal_data_loader& loader) {
  return load_body(kNpuCalHw11, loader);
}
int npu_cal_section_1_1::generate_cub(npu_cal_data_operator& op) {
  return cub_body(kNpuCalHw11, op);
}
int npu_cal_section_1_1::generate_nonlb(npu_cal_activation& activation) {
  return nonlb_body(kNpuCalHw11, activation);
}
int npu_cal_section_1_1::generate_store(npu_cal_data_store& store) {
  return store_body(kNpuCalHw11, store);
}
int npu_cal_section_1_1::generate_dmib() { return dmib_body(kNpuCalHw11); }

int npu_cal_section_1_1::sigb_body(const npu_cal_hw_traits& hw, npu_cal_data_source& source) {
  using F = SIGInstruction;
  if (source.type < 0 || source.type >= kColumns || source.loop_count > 16) return -2;
  const uint32_t n = source.loop_count > 0 ? static_cast<uint32_t>(source.loop_count) : 0;
  const uint32_t k = (n + kLoopsPerSig - 1) / kLoopsPerSig;
  if (k > kMaxSigPerSource) return -2;
  npu_cal_node& node = new_node(CAL_HW_SIGB, source.type);

  const CAL_OPERAND_TYPE role = get_operand_type(source.type);
  if (role > CAL_OPERAND_OUTPUT) return -2;
  const int rsb = static_cast<int>(role);  // SIGB registers 0 to 3 follow the roles
  const int first = rsb_mgr_->getRss(rsb);
  if (first < 0) return -2;
  if (n == 0) return 0;

  FieldWriter w;
  const bool is_destination = source.type >= static_cast<int32_t>(kNpuCalReadSources);
  // Instruction t holds the loops 4t .. 4t+3 counted from the innermost;
  // the innermost group carries the synchronisation and the highest RSS.
  for (uint32_t t = 0; t < k; ++t) {
    const uint32_t u = k - 1 - t;
    if (u > 0 && rsb_mgr_->getRss(rsb) < 0) return -2;
    std::unique_ptr<SIGInstruction> made = hw.make_sig(rsb, static_cast<uint32_t>(first) + u);
    SIGInstruction& ins = *made;
    node.addInstruction(std::move(made));

    w.set(ins, F::init, source.init);
    static constexpr uint32_t kCnt[4] = {F::loop0_cnt_max, F::loop1_cnt_max, F::loop2_cnt_max,
                                         F::loop3_cnt_max};
    static constexpr uint32_t kStride[4] = {F::loop0_stride, F::loop1_stride, F::loop2_stride,
                                            F::loop3_stride};
    static constexpr uint32_t kReset[4] = {F::loop0_iter_reset, F::loop1_iter_reset,
                                           F::loop2_iter_reset, F::loop3_iter_reset};
    for (uint32_t l = 0; l < kLoopsPerSig; ++l) {
      // Loop l of the instruction is entry n - 4 + l - 4t of the record.
      const int64_t index = static_cast<int64_t>(n) - 4 + l - 4 * static_cast<int64_t>(t);
      const bool present = index >= 0;
      w.set(ins, kCnt[l], present ? source.loop[index].cnt_max : 1);
      w.set(ins, kStride[l], present ? source.loop[index].stride : 0);
      if (present && index == source.iter_reset_loop) w.set(ins, kReset[l], 1);
    }
    w.set(ins, F::mem_sel, source.mem_sel);
    if (t != 0) w.set(ins, F::child_vld, 1);
    if (t != k - 1) {
      w.set(ins, F::rollover, 1);
      w.set(ins, F::parent_vld, 1);
    }
    if (source.rollover) w.set(ins, F::rollover, 1);
    if (t != 0) continue;

    if (is_destination) w.set(ins, F::producer, 1);
    w.set(ins, F::lm_en, source.lm_en ? 1 : 0);
    w.set(ins, F::sync_en, source.sync_en ? 1 : 0);
    if (!source.sync_en) continue;
    const uint32_t buffers = source.sync_buffer_count;
    if (hw.sync_buffers_as_log2) {
      uint32_t code = 0;
      switch (buffers) {
        case 1: code = 0; break;
        case 2: code = 1; break;
        case 4: code = 2; break;
        case 8: code = 3; break;
        default: return -4;
      }
      w.set(ins, F::num_sync_buffer, code);
    } else {
      if (buffers == 0) return -4;
      w.set(ins, F::num_sync_buffer, buffers - 1);
    }
    if (source.alt_sync_flag && hw.alt_sync_sets_mode) {
      w.set(ins, F::sync_mode, 1);
    } else if (source.alt_sync_flag) {
      w.set(ins, F::sync_flag_sel, hw.alt_sync_flag_sel);
    } else {
      w.set(ins, F::sync_flag_sel,
            is_destination ? 0 : source.mem_sel * hw.read_sync_flag_scale + hw.read_sync_flag_base);
    }
    w.set(ins, F::iter_cnt_max, source.iter_cnt_max - 1);
    w.set(ins, F::iter_cnt_done_sync, source.iter_cnt_done_sync - 1);
    w.set(ins, F::iter_cnt_check_sync, source.iter_cnt_check_sync);
  }
  return w.status();
}

int npu_cal_section_1_1::load_body(const npu_cal_hw_traits& hw, npu_cal_data_loader& loader) {
  using F = LoadInstruction;
  if (loader.source >= kNpuCalReadSources) return -4;
  const npu_cal_node* sig_node = node_[CAL_HW_SIGB][loader.source].get();
  if (sig_node == nullptr || sig_node->instructionCount() == 0) return -4;
  Instruction* sig = sig_node->getInstruction(0);
  if (sig == nullptr) return -5;
  const npu_cal_data_source* source = read_source(loader.source);
  if (source == nullptr) return -4;

  npu_cal_node& node = new_node(CAL_HW_LOAD, static_cast<int>(loader.source));
  // A read source feeding neither A nor B loads as operand C.
  const CAL_OPERAND_TYPE role = get_operand_type(static_cast<int>(loader.source));
  const int rsb = 4 + static_cast<int>(role > CAL_OPERAND_C ? CAL_OPERAND_C : role);
  if (!HasFreeSlot(*rsb_mgr_, rsb)) return -2;

  FieldWriter w;
  const int32_t count = loader.entry_count > 0 ? loader.entry_count : 0;
  for (int32_t i = 0; i < count && i < kNpuCalMaxEntries; ++i) {
    const npu_cal_loader_entry& e = loader.entry[i];
    if (e.predicate.count > npu_cal_ins_predicate::kMaxConditions) return -4;
    const int rss = rsb_mgr_->getRss(rsb);
    if (rss < 0) return -2;
    const uint32_t tag = take_tag(rsb, e.tag);
    if (loader.kind > hw.max_load_kind) return -9;
    std::unique_ptr<LoadInstruction> made =
        hw.make_load(rsb, static_cast<uint32_t>(rss), tag, loader.kind, OperandOf(*sig));
    LoadInstruction& ins = *made;
    node.addInstruction(std::move(made));

    w.set(ins, F::sync_en, source->sync_en ? 1 : 0);
    const uint32_t kind = loader.kind;
    if (kind == 2 || kind == 3 || kind == 7 || kind == 8) w.set(ins, F::op_imm, loader.op_imm - 1);
    if (e.op_a_offset != 0) w.set(ins, F::op_a_offset, e.op_a_offset);
    if (e.predicate.count > 0) {
      const int r = apply_predicate(ins, F::op_ctrl_mask, F::op_ctrl_code, F::op_ctrl_neg,
                                    e.predicate);
      if (r == -4) return r;
      w.note(r);
      if (hw.hold_operand_a) w.set(ins, F::op_a_hold, 1);
    }
  }
  // Loads that share one predicate consume the same sequencer step.
  const bool shared = count >= 2 && loader.entry[0].predicate.compare(loader.entry[1].predicate);
  sig->SetNs(shared ? node.instructionCount() : 1);
  return w.status();
}

int npu_cal_section_1_1::cub_body(const npu_cal_hw_traits& hw, npu_cal_data_operator& op) {
  using F = CUInstruction;
  npu_cal_node& node = new_node(CAL_HW_CUB, 0);
  if (!HasFreeSlot(*rsb_mgr_, kCubRsb)) return -2;

  FieldWriter w;
  uint32_t remembered_b = kNoSource;
  const int32_t count = op.entry_count > 0 ? op.entry_count : 0;
  for (int32_t i = 0; i < count && i < kNpuCalMaxEntries; ++i) {
    const npu_cal_operator_entry& e = op.entry[i];
    if (e.op_a == static_cast<uint32_t>(kNoSource)) continue;
    if (e.predicate.count > npu_cal_ins_predicate::kMaxConditions) return -4;
    if (e.save_op_b) remembered_b = e.op_b;

    // Only operand indices below 5 name sources; anything else is no operand.
    const npu_cal_data_source* a_source = read_source(e.op_a);
    if (e.op_a < kNpuCalReadSources && a_source == nullptr) return -4;
    const uint32_t b_index = e.reuse_op_b && remembered_b < kNpuCalReadSources ? remembered_b
                                                                               : e.op_b;
    const npu_cal_data_source* b_source = read_source(b_index);
    const npu_cal_data_source* c_source = read_source(e.op_c);

    // Producers: the loads of the operands' sources. A wide operand C comes
    // from two loads, the high half first (the loader keeps that order).
    const npu_cal_data_loader* c_loader = data_loader(static_cast<int>(e.op_c));
    const bool split_c = c_loader != nullptr && c_loader->entry_count > 0 &&
                         c_loader->entry[0].c_part != 0;
    const uint32_t columns[4] = {e.op_a, e.op_b, e.op_c,
                                 split_c ? e.op_c : static_cast<uint32_t>(kNoSource)};
    Operand operands[4] = {kNoOperand, kNoOperand, kNoOperand, kNoOperand};
    for (int o = 0; o < 4; ++o) {
      if (columns[o] >= kNpuCalReadSources) continue;
      const npu_cal_node* load = node_[CAL_HW_LOAD][columns[o]].get();
      if (load == nullptr || load->instructionCount() == 0) return -4;
      const Instruction* producer = load->getInstruction(o == 2 && load->instructionCount() >= 2);
      operands[o] = {producer->RSB, Instruction::kNone, producer->tag};
      set_ns(static_cast<int>(producer->RSB), static_cast<int>(producer->tag), 1);
    }

    const int rss = rsb_mgr_->getRss(kCubRsb);
    if (rss < 0) return -2;
    const int kind = CuKindIndex(hw, e.kind, a_source != nullptr ? a_source->data_width : 0);
    if (kind < 0) return a_source == nullptr && e.kind < 10 ? -4 : -9;
    const uint32_t tag = take_tag(kCubRsb, e.tag);
    std::unique_ptr<CUInstruction> made =
        hw.make_cu(static_cast<uint32_t>(rss), tag, static_cast<uint32_t>(kind), operands[0],
                   operands[1], operands[2], operands[3]);
    CUInstruction& ins = *made;
    node.addInstruction(std::move(made));

    if (e.kind != 0 && e.kind != 1 && e.kind != 10) w.set(ins, F::rnd_val, e.rnd_val);
    if (e.save_op_b) w.set(ins, F::save_op_b, 1);
    if (e.reuse_op_b) w.set(ins, F::reuse_op_b, 1);
    w.set(ins, F::rnd_mode, e.rnd_mode);
    if (a_source != nullptr) {
      w.set(ins, F::op_a_sgnd_en, a_source->is_signed ? 1 : 0);
      w.set(ins, F::op_a_ofst_en, CarriesZeroPoint(a_source->quant) ? 1 : 0);
    }
    if (b_source != nullptr) {
      w.set(ins, F::op_b_sgnd_en, b_source->is_signed ? 1 : 0);
      w.set(ins, F::op_b_ofst_en, CarriesZeroPoint(b_source->quant) ? 1 : 0);
    }
    if (c_source != nullptr && hw.has_op_c_intlv) w.set(ins, F::op_c_intlv, e.op_c_intlv ? 1 : 0);
    if (e.predicate.count > 0) {
      const int r = apply_predicate(ins, F::op_ctrl_mask, F::op_ctrl_code, F::op_ctrl_neg,
                                    e.predicate);
      if (r == -4) return r;
      w.note(r);
    }
  }
  return w.status();
}

int npu_cal_section_1_1::nonlb_body(const npu_cal_hw_traits& hw,
                                    npu_cal_activation& activation) {
  using F = NLInstruction;
  using A = npu_cal_activation_entry;
  npu_cal_node* cub = node_[CAL_HW_CUB][0].get();
  if (cub == nullptr || cub->getInstruction(0) == nullptr) return -5;
  if (activation.index >= kNpuCalSourceSlots) return -4;
  Operand op_a = {cub->getInstruction(0)->RSB, Instruction::kNone, cub->getInstruction(0)->tag};
  cub->setNs(1);

  npu_cal_node& node = new_node(CAL_HW_NONLB, static_cast<int>(activation.index));
  if (!HasFreeSlot(*rsb_mgr_, kNonlbRsb)) return -2;

  FieldWriter w;
  const npu_cal_data_source* out = data_source(static_cast<int>(activation.index));
  const npu_cal_data_source* main = main_data_source();
  const int32_t count = activation.entry_count > 0 ? activation.entry_count : 0;
  for (int32_t i = 0; i < count && i < kNpuCalMaxEntries; ++i) {
    A& e = activation.entry[i];
    if (e.type == 0) e.type = A::kNone;
    if (e.predicate.count > npu_cal_ins_predicate::kMaxConditions) return -4;

    const bool saturating = e.type >= A::kRelu && e.type <= A::kSaturate;
    const bool cubic = e.type == A::kCubic;
    uint32_t width = 0;
    uint32_t kind = kNlnop;
    if (saturating || cubic) {
      // The accumulator is twice the main source's width, else 32 bits; a
      // main source that is not there has no width to double.
      if (main == nullptr) return -4;
      width = double_width_acc_ ? 2 * main->data_width : 32;
      if (width != 16 && width != 32) return -9;
      kind = width == 16 ? (cubic ? kCubic16 : kNlsat16) : (cubic ? kCubic32 : kNlsat32);
    }
    const int rss = rsb_mgr_->getRss(kNonlbRsb);
    if (rss < 0) return -2;
    Operand op_b = kNoOperand;
    if (e.type == A::kPrelu) {
      const Instruction* second = cub->getInstruction(1);
      if (second == nullptr) return -5;
      op_b = op_a;
      op_a = {second->RSB, Instruction::kNone, second->tag};
    }
    const uint32_t tag = take_tag(kNonlbRsb, e.tag);
    std::unique_ptr<NLInstruction> made =
        hw.make_nl(static_cast<uint32_t>(rss), tag, kind, op_a, op_b);
    NLInstruction& ins = *made;
    node.addInstruction(std::move(made));
    if (e.predicate.count > 0) {
      const int r = apply_predicate(ins, F::op_ctrl_mask, F::op_ctrl_code, F::op_ctrl_neg,
                                    e.predicate);
      if (r == -4) return r;
      w.note(r);
    }
    if (out == nullptr) return -4;

    if (e.type == A::kNone) {
      w.set(ins, F::valid_val, 1);
      continue;
    }
    if (!saturating && !cubic) {
      w.note(-1);  // no non-linear function of that type: the nlnop stays
      continue;
    }
    const bool sixteen_bit_kind = kind == kNlsat16 || kind == kCubic16;
    const bool reduce = out->data_width == 8 && (hw.reduce_16bit_kinds || !sixteen_bit_kind);
    if (e.type == A::kRelu) w.set(ins, F::relu_en, 1);
    if (cubic) w.set(ins, F::relu_en, 0);
    if (CarriesZeroPoint(main->quant)) w.set(ins, F::op_ofst_en, 1);
    w.set(ins, F::out_sgnd_en, e.out_sgnd_en);
    w.set(ins, F::rnd_mode, e.rnd_mode);
    w.set(ins, F::rnd1_val, e.rnd1_val);
    w.set(ins, F::rnd2_mode, e.rnd2_mode);
    w.set(ins, F::rnd2_val, cubic ? e.rnd2_val & 0xFFu : e.rnd2_val);
    w.set(ins, F::scale_sel, e.scale_sel);
    if (reduce) w.set(ins, F::reduce_mode, 2);
    if (e.type == A::kPrelu) {
      w.set(ins, F::scale_mode, 1);
    } else if (cubic || e.scale_sel != 0) {
      w.set(ins, F::scale_mode, 0);
    }
    if (cubic) {
      w.set(ins, F::drn_byp, 1);
      w.set(ins, F::cdrn_byp, 1);
      w.set(ins, F::alpha_byp, e.alpha == 0 ? 1 : 0);
      w.set(ins, F::alpha_val, e.alpha);
      w.set(ins, F::k_val, e.k_val);
    }
    // One valid value per 512 bits of w-bit lanes.
    w.set(ins, F::valid_val, e.valid_count / (512 / width) - 1);
  }
  return w.status();
}

int npu_cal_section_1_1::store_body(const npu_cal_hw_traits& hw, npu_cal_data_store& store) {
  using F = StoreInstruction;
  if (store.dest >= kNpuCalSourceSlots) return -4;
  const npu_cal_node* sig_node = node_[CAL_HW_SIGB][store.dest].get();
  if (sig_node == nullptr || sig_node->instructionCount() == 0) return -4;
  Instruction* sig = sig_node->getInstruction(0);
  if (sig == nullptr) return -5;
  const npu_cal_data_source* dest = data_source(static_cast<int>(store.dest));
  npu_cal_node* nonlb = node_[CAL_HW_NONLB][store.dest].get();
  if (dest == nullptr || nonlb == nullptr || nonlb->instructionCount() == 0) return -4;

  npu_cal_node& node = new_node(CAL_HW_STORE, static_cast<int>(store.dest));
  if (!HasFreeSlot(*rsb_mgr_, kStoreRsb)) return -2;

  FieldWriter w;
  for (int i = 0; i < nonlb->instructionCount(); ++i) {
    NLInstruction& nl = static_cast<NLInstruction&>(*nonlb->getInstruction(i));
    const int rss = rsb_mgr_->getRss(kStoreRsb);
    if (rss < 0) return -2;
    const uint32_t tag = static_cast<uint32_t>(rsb_mgr_->getTag(kStoreRsb));
    if (store.kind == 0) store.kind = kSt128;
    if (store.kind > kMaxStoreKind) return -9;
    std::unique_ptr<StoreInstruction> made = hw.make_store(
        static_cast<uint32_t>(rss), tag, store.kind, OperandOf(*sig), OperandOf(nl));
    StoreInstruction& ins = *made;
    node.addInstruction(std::move(made));

    w.set(ins, F::sync_en, dest->sync_en ? 1 : 0);
    if (store.kind != kSt128) w.set(ins, F::op_imm, store.op_imm - 1);
    // The store runs under the predicate of the result it stores.
    if (nl.GetOpCtrlCode() != 0 || nl.GetOpCtrlMask() != 0) {
      w.set(ins, F::op_ctrl_mask, nl.GetOpCtrlMask());
      w.set(ins, F::op_ctrl_code, nl.GetOpCtrlCode());
      w.set(ins, F::op_ctrl_neg, nl.GetOpCtrlNeg());
    }
    if (hw.hold_operand_a && nl.GetOpCtrlCode() != 0) w.set(ins, F::op_a_hold, 1);
  }
  nonlb->setNs(1);
  sig->SetNs(1);
  return w.status();
}

int npu_cal_section_1_1::dmib_body(const npu_cal_hw_traits& hw) {
  using F = DMIBInstruction;
  if (final_dest_ < 0 || final_dest_ >= kColumns) return 0;
  npu_cal_ins_predicate predicate{};
  const int derived = derive_dmib_predicate(predicate);
  if (derived <= 0) return derived;
  const npu_cal_node* nonlb = node_[CAL_HW_NONLB][final_dest_].get();
  if (nonlb == nullptr || nonlb->instructionCount() == 0) return 0;

  npu_cal_node& node = new_node(CAL_HW_DMIB, 0);
  if (!HasFreeSlot(*rsb_mgr_, kDmibRsb)) return -2;
  const Instruction* nl = nonlb->getInstruction(0);
  if (nl == nullptr) return -5;
  const int rss = rsb_mgr_->getRss(kDmibRsb);
  const int tag = rsb_mgr_->getTag(kDmibRsb);
  if (rss < 0 || tag < 0) return -2;
  // DMIB takes the compute result that the first final non-linear
  // instruction reads, whenever none of them runs.
  std::unique_ptr<DMIBInstruction> made =
      hw.make_dmib(static_cast<uint32_t>(rss), static_cast<uint32_t>(tag), nl->operands[0]);
  DMIBInstruction& ins = *made;
  node.addInstruction(std::move(made));
  ins.SetNs(1);
  return apply_predicate(ins, F::op_ctrl_mask, F::op_ctrl_code, F::op_ctrl_neg, predicate);
}

int npu_cal_section_1_1::generate_ccmb() {
  const auto tf8_or_16 = [](const npu_cal_data_source* s) {
    return s != nullptr && (s->quant == 3 || s->quant == 4);
  };
  const npu_cal_data_source* a =
      op_a_source_ >= 0 ? read_source(static_cast<uint32_t>(op_a_source_)) : nullptr;
  const npu_cal_data_source* dest =
      final_dest_ >= 0 && final_dest_ < kColumns ? data_source(final_dest_) : nullptr;
  if (!tf8_or_16(a) || !tf8_or_16(dest)) return 0;

  ccmb_ = std::make_unique<npu_ccmb_section>(getName() + "_ccmb_info_sec");
  ccmb_->SetOpAOffset(static_cast<uint32_t>(a->offset));
  const npu_cal_data_source* b =
      op_b_source_ >= 0 ? read_source(static_cast<uint32_t>(op_b_source_)) : nullptr;
  if (tf8_or_16(b)) ccmb_->SetOpBOffset(static_cast<uint32_t>(b->offset));
  ccmb_->SetOutputOffset(static_cast<uint32_t>(-static_cast<int64_t>(dest->offset)));
  ccmb_->SetScale(1);

  const npu_cal_activation* act = activation(final_dest_);
  if (act == nullptr) return 0;
  for (int32_t i = 0; i < act->entry_count && i < kNpuCalMaxEntries; ++i) {
    const npu_cal_activation_entry& e = act->entry[i];
    if (e.type == npu_cal_activation_entry::kRelu ||
        e.type == npu_cal_activation_entry::kSaturate) {
      ccmb_->SetScale(e.scale);
      break;
    }
    if (e.type == npu_cal_activation_entry::kCubic) {
      ccmb_->SetScale(e.scale & 0xFFFFu);
      ccmb_->SetOutputOffset(static_cast<uint32_t>(-static_cast<int64_t>(e.out_offset)));
      break;
    }
  }
  return 0;
}
