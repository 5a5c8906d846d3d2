#include "isa/CUInstruction.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = CUInstruction;
using L = ListingItem;

// Creation order, which is the listing's order. The word items are those of
// the operation word; kNopc lists what the nopc word carries instead.
constexpr FieldRow kRows[] = {
    // field           code width word bit  word item                       listing  text   mand   pair
    {F::reserved,      6,   9,    0,   105, word::none,                     L::field, false, false, 0},
    {F::rnd_val,       31,  4,    0,   98,  word::value,                    L::field, true,  false, 0},
    {F::save_op_b,     32,  1,    0,   104, word::value,                    L::field, false, false, 0},
    {F::reuse_op_b,    33,  1,    0,   103, word::value,                    L::field, false, false, 0},
    {F::rnd_mode,      7,   1,    0,   102, word::value,                    L::field, false, false, 0},
    {F::rss_tag,       18,  2,    0,   96,  word::tag,                      L::field, false, false, 0},
    {F::opcode,        19,  6,    0,   90,  word::opcode,                   L::field, false, false, 0},
    {F::op_a_vld,      34,  1,    0,   89,  word::constant(1),              L::field, false, false, 0},
    {F::op_a_tag,      20,  2,    0,   87,  word::operand_tag(0),           L::field, false, false, 0},
    {F::op_a_sgnd_en,  35,  1,    0,   86,  word::value,                    L::field, false, false, 0},
    {F::op_a_ofst_en,  36,  1,    0,   85,  word::value,                    L::field, false, false, 0},
    {F::op_b_vld,      21,  1,    0,   84,  word::operand_vld_by_rsb(1),    L::field, false, false, 0},
    {F::op_b_tag,      22,  2,    0,   82,  word::operand_tag_by_rsb(1),    L::field, false, false, 0},
    {F::op_b_eq_a,     37,  1,    0,   81,  word::value,                    L::field, false, false, 0},
    {F::op_b_sgnd_en,  38,  1,    0,   80,  word::one_unless_set_zero,      L::field, false, false, 0},
    {F::op_b_ofst_en,  39,  1,    0,   79,  word::value,                    L::field, false, false, 0},
    {F::op_clo_vld,    40,  1,    0,   78,  word::operand_vld_by_rsb(2),    L::field, false, false, 0},
    {F::op_chi_vld,    41,  1,    0,   77,  word::operand_vld_by_rsb(3),    L::field, false, false, 0},
    {F::op_clo_tag,    42,  2,    0,   75,  word::operand_tag_by_rsb(2),    L::field, false, false, 0},
    {F::op_chi_tag,    43,  2,    0,   73,  word::operand_tag_by_rsb(3),    L::field, false, false, 0},
    {F::op_c_intlv,    44,  1,    0,   72,  word::value,                    L::field, false, false, 0},
    {F::op_ctrl_vld,   24,  1,    0,   71,  word::value_or(1),              L::field, false, false, 0},
    {F::op_ctrl_mask,  25,  32,   0,   39,  word::value_or(0xFFFFFFFFu),    L::field, false, false, 0},
    {F::op_ctrl_code,  26,  32,   0,   7,   word::value_or(0xF),            L::field, false, false, 0},
    {F::op_ctrl_neg,   27,  1,    0,   6,   word::value,                    L::field, false, false, 0},
    {F::dm_rss_vld,    28,  1,    0,   5,   word::constant(1),              L::field, false, false, 0},
    {F::dm_rss_tag,    29,  2,    0,   3,   word::tag,                      L::field, false, false, 0},
    {F::ns,            30,  3,    0,   0,   word::ns,                       L::ns,    false, false, 0},
};

// The nopc word carries operand A in the C-low and operand B in the C-high
// places and leaves the A and B places clear.
constexpr AlternateItem kNopc[] = {
    {F::op_a_vld,      word::constant(0)},
    {F::op_a_tag,      word::constant(0)},
    {F::op_b_vld,      word::constant(0)},
    {F::op_b_tag,      word::constant(0)},
    {F::op_b_eq_a,     word::constant(0)},
    {F::op_clo_vld,    word::constant(1)},
    {F::op_chi_vld,    word::operand_vld_by_rsb(1)},
    {F::op_clo_tag,    word::operand_tag(0)},
    {F::op_chi_tag,    word::operand_tag_by_rsb(1)},
};

const InstructionLayout kLayout = {
    kRows, std::size(kRows), F::kFieldCount, 1, kHeader11, 7, 0, 4,
    cu_inst_name, std::size(cu_inst_name), cu_opcode_bits, std::size(cu_opcode_bits),
    kNopc, std::size(kNopc),
};

}  // namespace

CUInstruction::CUInstruction(unsigned int rsb, unsigned int rss, unsigned int tag,
                             unsigned int kind, unsigned int op_a_rsb, unsigned int op_a_rss,
                             unsigned int op_a_tag, unsigned int op_b_rsb, unsigned int op_b_rss,
                             unsigned int op_b_tag, unsigned int op_clo_rsb,
                             unsigned int op_clo_rss, unsigned int op_clo_tag,
                             unsigned int op_chi_rsb, unsigned int op_chi_rss,
                             unsigned int op_chi_tag)
    : CUInstruction(kLayout, rsb, rss, tag, kind, op_a_rsb, op_a_rss, op_a_tag, op_b_rsb,
                    op_b_rss, op_b_tag, op_clo_rsb, op_clo_rss, op_clo_tag, op_chi_rsb,
                    op_chi_rss, op_chi_tag) {}

CUInstruction::CUInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                             unsigned int tag, unsigned int kind, unsigned int op_a_rsb,
                             unsigned int op_a_rss, unsigned int op_a_tag, unsigned int op_b_rsb,
                             unsigned int op_b_rss, unsigned int op_b_tag,
                             unsigned int op_clo_rsb, unsigned int op_clo_rss,
                             unsigned int op_clo_tag, unsigned int op_chi_rsb,
                             unsigned int op_chi_rss, unsigned int op_chi_tag)
    : Instruction(layout, rsb, rss, tag, kind) {
  operands[0] = {op_a_rsb, op_a_rss, op_a_tag};
  operands[1] = {op_b_rsb, op_b_rss, op_b_tag};
  operands[2] = {op_clo_rsb, op_clo_rss, op_clo_tag};
  operands[3] = {op_chi_rsb, op_chi_rss, op_chi_tag};
}

int CUInstruction::GenerateACO(std::ostream& out) {
  if (kind >= std::size(cu_inst_name)) return -9;
  return kind == kNopc ? GetCUNopcCodingBits(out) : GetCUOpCodingBits(out);
}

int CUInstruction::GetCUOpCodingBits(std::ostream& out) const { return Encode(out, false); }

int CUInstruction::GetCUNopcCodingBits(std::ostream& out) const { return Encode(out, true); }
