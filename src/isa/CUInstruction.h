#pragma once

#include <cstdint>
#include <iosfwd>

#include "isa/Instruction.h"
#include "graph/ozm_nn_export.h"

// A compute-unit (multiply-accumulate) instruction for hardware 1.1: one
// word with unit number 7. Operands A, B, C-low and C-high; an operand whose
// RSB is 255 is absent, except that the word always treats A as present.
// Kind 20 (nopc) is encoded in the nopc form of the word.
class OZM_NN_EXPORT CUInstruction : public Instruction {
 public:
  // Field indices in creation order; CUInstruction_20 adds the last three.
  enum Field : uint8_t {
    reserved,
    rnd_val,
    save_op_b,
    reuse_op_b,
    rnd_mode,
    rss_tag,
    opcode,
    op_a_vld,
    op_a_tag,
    op_a_sgnd_en,
    op_a_ofst_en,
    op_b_vld,
    op_b_tag,
    op_b_eq_a,
    op_b_sgnd_en,
    op_b_ofst_en,
    op_clo_vld,
    op_chi_vld,
    op_clo_tag,
    op_chi_tag,
    op_c_intlv,
    op_ctrl_vld,
    op_ctrl_mask,
    op_ctrl_code,
    op_ctrl_neg,
    dm_rss_vld,
    dm_rss_tag,
    ns,
    op_c_vld,
    op_c_tag,
    acc_wr_mode,
    kFieldCount,
  };

  static constexpr uint32_t kNopc = 20;

  CUInstruction(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag,
                unsigned int op_b_rsb, unsigned int op_b_rss, unsigned int op_b_tag,
                unsigned int op_clo_rsb, unsigned int op_clo_rss, unsigned int op_clo_tag,
                unsigned int op_chi_rsb, unsigned int op_chi_rss, unsigned int op_chi_tag);

  // Kinds 0 to 19 and 21 in the operation word, kind 20 in the nopc word;
  // any other kind is refused with -9 and nothing is written.
  int GenerateACO(std::ostream& out) override;
  // The operation or the nopc word, whatever the kind.
  int GetCUOpCodingBits(std::ostream& out) const;
  int GetCUNopcCodingBits(std::ostream& out) const;

  CALBitfield& field(Field f) { return field_at(f); }

  bool SetReserved(unsigned int v) { return SetField(reserved, v); }
  bool SetRndVal(unsigned int v) { return SetField(rnd_val, v); }
  bool SetSaveOpB(unsigned int v) { return SetField(save_op_b, v); }
  bool SetReuseOpB(unsigned int v) { return SetField(reuse_op_b, v); }
  bool SetRndMode(unsigned int v) { return SetField(rnd_mode, v); }
  bool SetRssTag(unsigned int v) { return SetField(rss_tag, v); }
  bool SetOpcode(unsigned int v) { return SetField(opcode, v); }
  bool SetOpAVld(unsigned int v) { return SetField(op_a_vld, v); }
  bool SetOpATag(unsigned int v) { return SetField(op_a_tag, v); }
  bool SetOpASgndEn(unsigned int v) { return SetField(op_a_sgnd_en, v); }
  bool SetOpAOfstEn(unsigned int v) { return SetField(op_a_ofst_en, v); }
  bool SetOpBVld(unsigned int v) { return SetField(op_b_vld, v); }
  bool SetOpBTag(unsigned int v) { return SetField(op_b_tag, v); }
  bool SetOpBEqA(unsigned int v) { return SetField(op_b_eq_a, v); }
  bool SetOpBSgndEn(unsigned int v) { return SetField(op_b_sgnd_en, v); }
  bool SetOpBOfstEn(unsigned int v) { return SetField(op_b_ofst_en, v); }
  bool SetOpCloVld(unsigned int v) { return SetField(op_clo_vld, v); }
  bool SetOpChiVld(unsigned int v) { return SetField(op_chi_vld, v); }
  bool SetOpCloTag(unsigned int v) { return SetField(op_clo_tag, v); }
  bool SetOpChiTag(unsigned int v) { return SetField(op_chi_tag, v); }
  bool SetOpCIntlv(unsigned int v) { return SetField(op_c_intlv, v); }
  bool SetOpCtrlVld(unsigned int v) { return SetField(op_ctrl_vld, v); }
  bool SetOpCtrlMask(unsigned int v) { return SetField(op_ctrl_mask, v); }
  bool SetOpCtrlCode(unsigned int v) { return SetField(op_ctrl_code, v); }
  bool SetOpCtrlNeg(unsigned int v) { return SetField(op_ctrl_neg, v); }
  bool SetDmRssVld(unsigned int v) { return SetField(dm_rss_vld, v); }
  bool SetDmRssTag(unsigned int v) { return SetField(dm_rss_tag, v); }
  bool SetDmSuccMax(unsigned int v) { return SetField(ns, v); }

  // No compute-unit field is an immediate.
  void SetImmediateValuesAsMandatory() {}
  void SetModeMultipleRSBSources(bool on) { multiple_rsb_sources_ = on; }
  bool multiple_rsb_sources() const { return multiple_rsb_sources_; }

 protected:
  CUInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                unsigned int tag, unsigned int kind, unsigned int op_a_rsb, unsigned int op_a_rss,
                unsigned int op_a_tag, unsigned int op_b_rsb, unsigned int op_b_rss,
                unsigned int op_b_tag, unsigned int op_clo_rsb, unsigned int op_clo_rss,
                unsigned int op_clo_tag, unsigned int op_chi_rsb, unsigned int op_chi_rss,
                unsigned int op_chi_tag);

 private:
  bool multiple_rsb_sources_ = false;
};
