/*
 * Gives the fields of a store instruction fixed indices and lets callers set them by name, each
 * setter passing its index to the base class's SetField. Where a field lies in the word is not
 * decided here but in an InstructionLayout, so a derived class can supply another encoding and
 * keep the same setters.
 */
#pragma once

#include <cstdint>

#include "isa/Instruction.h"
#include "graph/ozm_nn_export.h"

// A store instruction for hardware 1.1: one word with unit number 9.
// Operand A is the destination's sequencer instruction, operand B the
// non-linear instruction whose result is stored.
class OZM_NN_EXPORT StoreInstruction : public Instruction {
 public:
  // Field indices in creation order.
  enum Field : uint8_t {
    // Indices start at 0 and are used by layout rows, which may list the fields in another order.
    op_imm,
    reserved,
    op_a_offset,
    sync_en,
    // Keeps its index although the hardware-2.0 rows leave it out of the word.
    op_a_hold,
    rss_tag,
    opcode,
    op_a_tag,
    op_b_tag,
    rss_vld,
    op_ctrl_mask,
    op_ctrl_code,
    op_ctrl_neg,
    // Must stay last, since its value is the number of fields above it.
    kFieldCount,
  };

  StoreInstruction(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                   unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag,
                   unsigned int op_b_rsb, unsigned int op_b_rss, unsigned int op_b_tag);

  // Returns a mutable reference, so changes made through it do not pass through SetField.
  CALBitfield& field(Field f) { return field_at(f); }

  bool SetOpImm(unsigned int v) { return SetField(op_imm, v); }
  bool SetReserved(unsigned int v) { return SetField(reserved, v); }
  bool SetOpAOffset(unsigned int v) { return SetField(op_a_offset, v); }
  bool SetSyncEn(unsigned int v) { return SetField(sync_en, v); }
  bool SetOpAHold(unsigned int v) { return SetField(op_a_hold, v); }
  bool SetRssTag(unsigned int v) { return SetField(rss_tag, v); }
  bool SetOpcode(unsigned int v) { return SetField(opcode, v); }
  bool SetOpATag(unsigned int v) { return SetField(op_a_tag, v); }
  bool SetOpBTag(unsigned int v) { return SetField(op_b_tag, v); }
  bool SetRssVld(unsigned int v) { return SetField(rss_vld, v); }
  bool SetOpCtrlMask(unsigned int v) { return SetField(op_ctrl_mask, v); }
  bool SetOpCtrlCode(unsigned int v) { return SetField(op_ctrl_code, v); }
  bool SetOpCtrlNeg(unsigned int v) { return SetField(op_ctrl_neg, v); }

  void SetImmediateValuesAsMandatory();

 protected:
  // Lets a derived class bring its own layout; the other arguments match the public constructor's.
  StoreInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                   unsigned int tag, unsigned int kind, unsigned int op_a_rsb,
                   unsigned int op_a_rss, unsigned int op_a_tag, unsigned int op_b_rsb,
                   unsigned int op_b_rss, unsigned int op_b_tag);
};
