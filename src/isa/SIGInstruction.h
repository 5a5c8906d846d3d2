/*
 * Collects the loop, synchronisation and break settings of a sequencer instruction as named
 * bitfields and generates its words. Callers give the RSB, RSS and kind at construction, set the
 * fields and then call GenerateACO, which rejects an RSS that is too large. Setters forward to the
 * inherited SetField, so the class holds no data members of its own. Positions and mandatory marks
 * come from the layout's rows, which refer to the Field indices.
 */
#pragma once

#include <cstdint>
#include <iosfwd>

#include "isa/Instruction.h"
#include "graph/ozm_nn_export.h"

// A data-source sequencer instruction ("sigb") for hardware 1.1: a walk of up
// to four nested loops over one memory, in three words whose unit number is
// the RSB (0 to 3). Its tag is its RSS.
class OZM_NN_EXPORT SIGInstruction : public Instruction {
 public:
  // Field indices in creation order; SIGInstruction_20 adds sync_mode.
  enum Field : uint8_t {
    // The spelling is part of the identifier, used alike by the row table and SetRseserved. The
    // row is listed but has no word item.
    rseserved,
    lm_en,
    loop_break_cnt_max,
    loop0_break_outer_en,
    loop1_break_outer_en,
    loop2_break_outer_en,
    loop3_break_outer_en,
    loop0_break_inner_en,
    loop1_break_inner_en,
    loop2_break_inner_en,
    loop3_break_inner_en,
    // Each stride is the pair of the count with the same loop number; the listing prints them
    // together, so keep the numbering aligned when editing either group.
    loop0_stride,
    loop1_stride,
    loop2_stride,
    loop3_stride,
    mem_sel,
    sync_en,
    num_sync_buffer,
    sync_flag_sel,
    loop0_iter_reset,
    loop1_iter_reset,
    loop2_iter_reset,
    loop3_iter_reset,
    iter_cnt_max,
    iter_cnt_done_sync,
    // A 32-bit field that crosses words: 16 bits at the top of word 0 and 16 at the bottom of word
    // 1.
    iter_cnt_check_sync,
    iter_cnt_check_flag_ptr,
    producer,
    rollover,
    rollover_mode,
    child_vld,
    parent_vld,
    loop0_cnt_max,
    loop1_cnt_max,
    loop2_cnt_max,
    loop3_cnt_max,
    // One start value of 19 bits, so up to 524287; there is no separate one for each loop.
    init,
    rss_vld,
    dm_rss_vld,
    dm_rss_tag,
    ns,
    // Has an index here but no row in the 1.1 table, so the 1.1 layout gives it no position.
    sync_mode,
    // Passed to the layout as the field count; it includes sync_mode, and so is one more than the
    // number of 1.1 rows.
    kFieldCount,
  };

  // The RSS doubles as the tag, which the words give two bits.
  static constexpr uint32_t kMaxRss = 3;

  // Takes no tag, because the RSS is used for it. Keep rss within 0 to kMaxRss, or generation
  // returns an error.
  SIGInstruction(unsigned int rsb, unsigned int rss, unsigned int kind);

  // -4 without writing anything for an RSS above 3.
  int GenerateACO(std::ostream& out) override;

  // Direct access to the bitfield, for uses that the setters do not cover.
  CALBitfield& field(Field f) { return field_at(f); }

  bool SetRseserved(unsigned int v) { return SetField(rseserved, v); }
  bool SetLmEn(unsigned int v) { return SetField(lm_en, v); }
  bool SetLoopBreakCntMax(unsigned int v) { return SetField(loop_break_cnt_max, v); }
  bool SetLoop0BreakOuterEn(unsigned int v) { return SetField(loop0_break_outer_en, v); }
  bool SetLoop1BreakOuterEn(unsigned int v) { return SetField(loop1_break_outer_en, v); }
  bool SetLoop2BreakOuterEn(unsigned int v) { return SetField(loop2_break_outer_en, v); }
  bool SetLoop3BreakOuterEn(unsigned int v) { return SetField(loop3_break_outer_en, v); }
  bool SetLoop0BreakInnerEn(unsigned int v) { return SetField(loop0_break_inner_en, v); }
  bool SetLoop1BreakInnerEn(unsigned int v) { return SetField(loop1_break_inner_en, v); }
  bool SetLoop2BreakInnerEn(unsigned int v) { return SetField(loop2_break_inner_en, v); }
  bool SetLoop3BreakInnerEn(unsigned int v) { return SetField(loop3_break_inner_en, v); }
  // Mandatory in the 1.1 rows, as are the other strides, the counts and init. A stride has 16
  // bits, so 65535 is the largest that fits.
  bool SetLoop0Stride(unsigned int v) { return SetField(loop0_stride, v); }
  bool SetLoop1Stride(unsigned int v) { return SetField(loop1_stride, v); }
  bool SetLoop2Stride(unsigned int v) { return SetField(loop2_stride, v); }
  bool SetLoop3Stride(unsigned int v) { return SetField(loop3_stride, v); }
  bool SetMemSel(unsigned int v) { return SetField(mem_sel, v); }
  bool SetSyncEn(unsigned int v) { return SetField(sync_en, v); }
  bool SetNumSyncBuffer(unsigned int v) { return SetField(num_sync_buffer, v); }
  bool SetSyncFlagSel(unsigned int v) { return SetField(sync_flag_sel, v); }
  bool SetLoop0IterReset(unsigned int v) { return SetField(loop0_iter_reset, v); }
  bool SetLoop1IterReset(unsigned int v) { return SetField(loop1_iter_reset, v); }
  bool SetLoop2IterReset(unsigned int v) { return SetField(loop2_iter_reset, v); }
  bool SetLoop3IterReset(unsigned int v) { return SetField(loop3_iter_reset, v); }
  bool SetIterCntMax(unsigned int v) { return SetField(iter_cnt_max, v); }
  bool SetIterCntDoneSync(unsigned int v) { return SetField(iter_cnt_done_sync, v); }
  bool SetIterCntCheckSync(unsigned int v) { return SetField(iter_cnt_check_sync, v); }
  bool SetIterCntCheckFlagPtr(unsigned int v) { return SetField(iter_cnt_check_flag_ptr, v); }
  bool SetProducer(unsigned int v) { return SetField(producer, v); }
  bool SetRollover(unsigned int v) { return SetField(rollover, v); }
  bool SetRolloverMode(unsigned int v) { return SetField(rollover_mode, v); }
  bool SetChildVld(unsigned int v) { return SetField(child_vld, v); }
  bool SetParentVld(unsigned int v) { return SetField(parent_vld, v); }
  bool SetLoop0CntMax(unsigned int v) { return SetField(loop0_cnt_max, v); }
  bool SetLoop1CntMax(unsigned int v) { return SetField(loop1_cnt_max, v); }
  bool SetLoop2CntMax(unsigned int v) { return SetField(loop2_cnt_max, v); }
  bool SetLoop3CntMax(unsigned int v) { return SetField(loop3_cnt_max, v); }
  // Writes init, the field shared by the whole walk, although the name mentions loop 0.
  bool SetLoop0Init(unsigned int v) { return SetField(init, v); }
  // The row encodes a constant 1 for this field, and likewise for dm_rss_vld.
  bool SetRssVld(unsigned int v) { return SetField(rss_vld, v); }
  bool SetDmRssVld(unsigned int v) { return SetField(dm_rss_vld, v); }
  bool SetDmRssTag(unsigned int v) { return SetField(dm_rss_tag, v); }
  // The field behind this name is ns.
  bool SetDmSuccMax(unsigned int v) { return SetField(ns, v); }

  // The rollover value, set or not.
  unsigned int GetRollOver() const { return field_at(rollover).value(); }

 protected:
  // Entry point for a subclass with another layout; the tag is still taken from rss.
  SIGInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                 unsigned int kind);
};
