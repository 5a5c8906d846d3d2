/*
 * Holds the bitfields, the two operands and a mode flag of a non-linear instruction, and turns
 * them into output through GenerateACO. Callers construct it with both operands, set fields by
 * name and then generate. Setters change bitfields, while the operand getters read the operand
 * records filled by the constructor. The row table behind the layout decides which of these values
 * reach the words.
 */
#pragma once

#include <cstdint>
#include <iosfwd>

#include "isa/Instruction.h"
#include "graph/ozm_nn_export.h"

// A non-linear-unit instruction for hardware 1.1: two words with unit
// number 8. Operand A is the compute-unit result it post-processes; operand B
// is optional (a tag of 255 leaves it out of the words, an RSB of 255 out of
// the listing).
class OZM_NN_EXPORT NLInstruction : public Instruction {
 public:
  // Field indices in creation order.
  enum Field : uint8_t {
    reserved,
    rnd_mode,
    rnd2_mode,
    rnd3_mode,
    // Six bits wide, so 0 to 63 fits; rnd2_val has five bits and holds 0 to 31.
    rnd1_val,
    rnd2_val,
    // Listed but not put into the 1.1 words. Like rnd3_mode it has no setter here and is reached
    // through field().
    rnd3_val,
    relu_en,
    reduce_mode,
    op_ofst_en,
    out_sgnd_en,
    drn_byp,
    cdrn_byp,
    scale_sel,
    alpha_byp,
    alpha_val,
    k_val,
    valid_val,
    rss_tag,
    opcode,
    op_a_tag,
    // The row derives this bit from operand B's tag.
    op_b_vld,
    op_b_tag,
    scale_mode,
    op_ctrl_vld,
    op_ctrl_mask,
    op_ctrl_code,
    op_ctrl_neg,
    dm_rss_vld,
    dm_rss_tag,
    ns,
    // Serves as the layout's field count, so new indices belong above it.
    kFieldCount,
  };

  // Pass a tag of 255 for operand B to leave it out; operand A needs a real tag, or generation
  // fails later.
  NLInstruction(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag,
                unsigned int op_b_rsb, unsigned int op_b_rss, unsigned int op_b_tag);

  // -4 without writing anything when operand A has no tag.
  int GenerateACO(std::ostream& out) override;

  // Opens the bitfield for direct changes, such as the OverrideMandatory calls in
  // SetImmediateValuesAsMandatory.
  CALBitfield& field(Field f) { return field_at(f); }

  bool SetReserved(unsigned int v) { return SetField(reserved, v); }
  bool SetRndMode(unsigned int v) { return SetField(rnd_mode, v); }
  bool SetRnd2Mode(unsigned int v) { return SetField(rnd2_mode, v); }
  bool SetRnd1Val(unsigned int v) { return SetField(rnd1_val, v); }
  bool SetRnd2Val(unsigned int v) { return SetField(rnd2_val, v); }
  bool SetReluEn(unsigned int v) { return SetField(relu_en, v); }
  bool SetReduceMode(unsigned int v) { return SetField(reduce_mode, v); }
  bool SetOpOfstEn(unsigned int v) { return SetField(op_ofst_en, v); }
  // Call with 0 to clear the bit: the row uses one_unless_set_zero, so an unset field is encoded
  // as 1. The same holds for scale_mode and op_ctrl_vld.
  bool SetOutSgndEn(unsigned int v) { return SetField(out_sgnd_en, v); }
  bool SetDrnByp(unsigned int v) { return SetField(drn_byp, v); }
  bool SetCdrnByp(unsigned int v) { return SetField(cdrn_byp, v); }
  bool SetScaleSel(unsigned int v) { return SetField(scale_sel, v); }
  // Has no effect on the 1.1 words, where the field's row is hidden and has no word item.
  bool SetAlphaByp(unsigned int v) { return SetField(alpha_byp, v); }
  bool SetAlphaVal(unsigned int v) { return SetField(alpha_val, v); }
  // Uses the full 32 bits, which the layout splits across both words.
  bool SetKVal(unsigned int v) { return SetField(k_val, v); }
  bool SetValidVal(unsigned int v) { return SetField(valid_val, v); }
  bool SetRssTag(unsigned int v) { return SetField(rss_tag, v); }
  bool SetOpcode(unsigned int v) { return SetField(opcode, v); }
  bool SetOpATag(unsigned int v) { return SetField(op_a_tag, v); }
  bool SetOpBVld(unsigned int v) { return SetField(op_b_vld, v); }
  bool SetOpBTag(unsigned int v) { return SetField(op_b_tag, v); }
  bool SetScaleMode(unsigned int v) { return SetField(scale_mode, v); }
  bool SetOpCtrlVld(unsigned int v) { return SetField(op_ctrl_vld, v); }
  bool SetOpCtrlMask(unsigned int v) { return SetField(op_ctrl_mask, v); }
  bool SetOpCtrlCode(unsigned int v) { return SetField(op_ctrl_code, v); }
  bool SetOpCtrlNeg(unsigned int v) { return SetField(op_ctrl_neg, v); }
  bool SetDmRssVld(unsigned int v) { return SetField(dm_rss_vld, v); }
  bool SetDmRssTag(unsigned int v) { return SetField(dm_rss_tag, v); }
  // Stores into ns, despite the different name.
  bool SetDmSuccMax(unsigned int v) { return SetField(ns, v); }

  // Makes rnd1_val and rnd2_val mandatory.
  void SetImmediateValuesAsMandatory();
  // Only records the flag for multiple_rsb_sources(); no bitfield changes here.
  void SetModeMultipleRSBSources(bool on) { multiple_rsb_sources_ = on; }
  bool multiple_rsb_sources() const { return multiple_rsb_sources_; }

  // Values as stored, set or not.
  unsigned int GetOpCtrlCode() const { return field_at(op_ctrl_code).value(); }
  // Reads the bitfield, not the encoded word; the all-ones fallback belongs to the row's word
  // item.
  unsigned int GetOpCtrlMask() const { return field_at(op_ctrl_mask).value(); }
  unsigned int GetOpCtrlNeg() const { return field_at(op_ctrl_neg).value(); }
  unsigned int GetValidVal() const { return field_at(valid_val).value(); }
  unsigned int GetOpARsb() const { return operands[0].RSB; }
  unsigned int GetOpARss() const { return operands[0].RSS; }
  // This is the operand record that GenerateACO tests, not the op_a_tag bitfield.
  unsigned int GetOpATag() const { return operands[0].tag; }

 protected:
  // For subclasses with their own layout; the operands are stored just as for 1.1.
  NLInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                unsigned int tag, unsigned int kind, unsigned int op_a_rsb, unsigned int op_a_rss,
                unsigned int op_a_tag, unsigned int op_b_rsb, unsigned int op_b_rss,
                unsigned int op_b_tag);

 private:
  // Private, so it changes only through SetModeMultipleRSBSources.
  bool multiple_rsb_sources_ = false;
};
