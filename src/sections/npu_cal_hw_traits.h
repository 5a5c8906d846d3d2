#pragma once

#include <cstdint>
#include <memory>

#include "isa/Instruction.h"

class CUInstruction;
class DMIBInstruction;
class LoadInstruction;
class NLInstruction;
class SIGInstruction;
class StoreInstruction;

// What sets the compute-array program of one hardware version apart from
// the other: the instruction classes it is made of and the handful of rules
// in which its generation and binary form differ. One row per version; the
// generators and writers are shared.
struct npu_cal_hw_traits {
  using Operand = Instruction::Operand;

  // Generation.
  uint32_t max_load_kind;
  uint32_t max_operator_kind;   // 11 (meard) exists on 2.0 only
  bool sync_buffers_as_log2;    // 1, 2, 4, 8 encode as 0 to 3; else count - 1
  bool alt_sync_sets_mode;      // sync_mode = 1 in place of a sync_flag_sel
  uint32_t alt_sync_flag_sel;
  uint32_t read_sync_flag_scale;  // a read source's flag: mem_sel x scale + base
  uint32_t read_sync_flag_base;
  bool hold_operand_a;          // loads and stores under a predicate hold operand A
  bool has_op_c_intlv;
  bool reduce_16bit_kinds;      // reduce_mode is set on the 16-bit NL kinds too

  // Binary form.
  uint32_t word_index_bits;     // of the non-instruction words, from bit 114
  uint32_t word_kind_bits;
  uint32_t descriptor1_index;
  uint32_t descriptor0_scale_bits;
  const uint32_t* cu_opcodes;
  uint32_t full_mask_opcode_top;  // opcodes 16-26 and 49 to this take every lane

  std::unique_ptr<SIGInstruction> (*make_sig)(uint32_t rsb, uint32_t rss);
  std::unique_ptr<LoadInstruction> (*make_load)(uint32_t rsb, uint32_t rss, uint32_t tag,
                                                uint32_t kind, const Operand& a);
  std::unique_ptr<CUInstruction> (*make_cu)(uint32_t rss, uint32_t tag, uint32_t kind,
                                            const Operand& a, const Operand& b,
                                            const Operand& c_low, const Operand& c_high);
  std::unique_ptr<NLInstruction> (*make_nl)(uint32_t rss, uint32_t tag, uint32_t kind,
                                            const Operand& a, const Operand& b);
  std::unique_ptr<StoreInstruction> (*make_store)(uint32_t rss, uint32_t tag, uint32_t kind,
                                                  const Operand& a, const Operand& b);
  std::unique_ptr<DMIBInstruction> (*make_dmib)(uint32_t rss, uint32_t tag, const Operand& a);
};

extern const npu_cal_hw_traits kNpuCalHw11;
extern const npu_cal_hw_traits kNpuCalHw20;
