/*
 * Gives a loader instruction named access to its bitfields: the setters forward to the inherited
 * SetField with one Field index, and field() hands out the bitfield itself. Where a field sits in
 * the word is set by a row table that refers to these indices, so the order of the enumerators
 * says nothing about bit order. A subclass passes its own layout to the protected constructor and
 * inherits the setters unchanged.
 */
#pragma once

#include <cstdint>

#include "isa/Instruction.h"
#include "graph/ozm_nn_export.h"

// A loader instruction (RSB 4 to 6) for hardware 1.1; operand A is the data
// source's sequencer instruction. One word whose unit number is the RSB.
class OZM_NN_EXPORT LoadInstruction : public Instruction {
 public:
  // Field indices; LoadInstruction_20 adds kmean_en.
  enum Field : uint8_t {
    op_imm,
    reserved,
    // The 2.0 table gives this field no word item, so a value set there does not reach the word.
    zero_insert,
    op_a_offset,
    sync_en,
    op_a_hold,
    rss_tag,
    opcode,
    op_a_tag,
    rss_vld,
    op_ctrl_mask,
    op_ctrl_code,
    op_ctrl_neg,
    dm_rss_vld,
    dm_rss_tag,
    ns,
    kmean_en,
    // Has to stay last, since a layout takes it as its field count.
    kFieldCount,
  };

  LoadInstruction(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                  unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag);

  // Returns a mutable reference, so changes made through it do not pass through SetField.
  CALBitfield& field(Field f) { return field_at(f); }

  bool SetOpImm(unsigned int v) { return SetField(op_imm, v); }
  bool SetReserved(unsigned int v) { return SetField(reserved, v); }
  bool SetZeroInsert(unsigned int v) { return SetField(zero_insert, v); }
  bool SetOpAOffset(unsigned int v) { return SetField(op_a_offset, v); }
  bool SetSyncEn(unsigned int v) { return SetField(sync_en, v); }
  bool SetOpAHold(unsigned int v) { return SetField(op_a_hold, v); }
  bool SetRssTag(unsigned int v) { return SetField(rss_tag, v); }
  bool SetOpcode(unsigned int v) { return SetField(opcode, v); }
  bool SetOpATag(unsigned int v) { return SetField(op_a_tag, v); }
  bool SetRssVld(unsigned int v) { return SetField(rss_vld, v); }
  bool SetOpCtrlMask(unsigned int v) { return SetField(op_ctrl_mask, v); }
  bool SetOpCtrlCode(unsigned int v) { return SetField(op_ctrl_code, v); }
  bool SetOpCtrlNeg(unsigned int v) { return SetField(op_ctrl_neg, v); }
  bool SetDmRssVld(unsigned int v) { return SetField(dm_rss_vld, v); }
  bool SetDmRssTag(unsigned int v) { return SetField(dm_rss_tag, v); }
  // Writes ns, although the names differ.
  bool SetDmSuccMax(unsigned int v) { return SetField(ns, v); }

  void SetImmediateValuesAsMandatory();

 protected:
  LoadInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                  unsigned int tag, unsigned int kind, unsigned int op_a_rsb,
                  unsigned int op_a_rss, unsigned int op_a_tag);
};
