#pragma once

#include <cstdint>

#include "isa/Instruction.h"
#include "graph/ozm_nn_export.h"

// The DMIB instruction (unit number 10, one per program): the predicate
// under which it takes the compute result, and operand A, the operand of the
// first non-linear instruction that feeds the final destination. The word is
// the same on both hardware versions but for the header.
class OZM_NN_EXPORT DMIBInstruction : public Instruction {
 public:
  // Field indices in creation order.
  enum Field : uint8_t {
    reserved,
    rss_vld,
    op_ctrl_mask,
    op_ctrl_code,
    op_ctrl_neg,
    dmib_rss_vld,
    dmib_rss_tag,
    dmib_incr_val,
    kFieldCount,
  };

  DMIBInstruction(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                  unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag);

  CALBitfield& field(Field f) { return field_at(f); }

  bool SetReserved(unsigned int v) { return SetField(reserved, v); }
  bool SetRssVld(unsigned int v) { return SetField(rss_vld, v); }
  bool SetOpCtrlMask(unsigned int v) { return SetField(op_ctrl_mask, v); }
  bool SetOpCtrlCode(unsigned int v) { return SetField(op_ctrl_code, v); }
  bool SetOpCtrlNeg(unsigned int v) { return SetField(op_ctrl_neg, v); }
  bool SetDmibRssVld(unsigned int v) { return SetField(dmib_rss_vld, v); }
  bool SetDmibRssTag(unsigned int v) { return SetField(dmib_rss_tag, v); }
  bool SetDmibIncrVal(unsigned int v) { return SetField(dmib_incr_val, v); }

  // The family has no immediate field.
  void SetImmediateValuesAsMandatory() {}
  void SetModeMultipleRSBSources(bool on) { multiple_rsb_sources_ = on; }
  bool multiple_rsb_sources() const { return multiple_rsb_sources_; }

 protected:
  // Both versions share the rows; the hardware-2.0 layout differs in the
  // header only.
  static const InstructionLayout& Layout20();

  DMIBInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                  unsigned int tag, unsigned int kind, unsigned int op_a_rsb,
                  unsigned int op_a_rss, unsigned int op_a_tag);

 private:
  bool multiple_rsb_sources_ = false;
};
