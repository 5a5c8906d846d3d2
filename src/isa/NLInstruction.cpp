/*
 * Defines the two-word layout of the hardware-1.1 non-linear instruction, stores its two operands
 * and refuses to generate code when operand A has no tag. The row table ties each Field index to a
 * position and to the source of its bits, while the inherited GenerateACO does the writing. The
 * rows other than alpha_byp tile bits 0 to 113 of both words, so k_val, 32 bits from bit 89, has
 * 25 bits in word 0 and 7 in word 1. A change of width or position has to be matched in the
 * adjoining rows.
 */
#include "isa/NLInstruction.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = NLInstruction;
using L = ListingItem;

// The listing's order: the six text-mode fields first. k_val runs from bit
// 89 of word 0 into bits 0-6 of word 1.
constexpr FieldRow kRows[] = {
    // field           code width word bit  word item                       listing   text   mand   pair
    {F::rnd1_val,      0,   6,    1,   41,  word::value,                    L::field,  true,  false, 0},
    {F::rnd2_val,      1,   5,    1,   36,  word::value,                    L::field,  true,  false, 0},
    {F::rnd3_val,      2,   5,    1,   31,  word::none,                     L::field,  true,  false, 0},
    {F::valid_val,     17,  5,    0,   84,  word::value,                    L::field,  true,  false, 0},
    {F::alpha_val,     4,   16,   1,   7,   word::value,                    L::field,  true,  false, 0},
    {F::k_val,         5,   32,   0,   89,  word::value,                    L::field,  true,  false, 0},
    {F::reserved,      6,   64,   1,   50,  word::none,                     L::field,  false, false, 0},
    {F::rnd_mode,      7,   1,    1,   49,  word::value,                    L::field,  false, false, 0},
    {F::rnd2_mode,     8,   1,    1,   48,  word::value,                    L::field,  false, false, 0},
    {F::rnd3_mode,     9,   1,    1,   47,  word::none,                     L::field,  false, false, 0},
    {F::relu_en,       10,  1,    1,   30,  word::value,                    L::field,  false, false, 0},
    {F::reduce_mode,   11,  2,    1,   28,  word::value,                    L::field,  false, false, 0},
    {F::op_ofst_en,    12,  1,    1,   27,  word::value,                    L::field,  false, false, 0},
    {F::out_sgnd_en,   13,  1,    1,   26,  word::one_unless_set_zero,      L::field,  false, false, 0},
    {F::drn_byp,       14,  1,    1,   25,  word::value,                    L::field,  false, false, 0},
    {F::cdrn_byp,      15,  1,    1,   24,  word::value,                    L::field,  false, false, 0},
    {F::scale_sel,     16,  1,    1,   23,  word::value,                    L::field,  false, false, 0},
    {F::rss_tag,       18,  2,    0,   82,  word::tag,                      L::field,  false, false, 0},
    {F::opcode,        19,  4,    0,   78,  word::opcode,                   L::field,  false, false, 0},
    {F::op_a_tag,      20,  2,    0,   76,  word::operand_tag(0),           L::field,  false, false, 0},
    {F::op_b_vld,      21,  1,    0,   75,  word::operand_vld_by_tag(1),    L::field,  false, false, 0},
    {F::op_b_tag,      22,  2,    0,   73,  word::operand_tag_by_tag(1),    L::field,  false, false, 0},
    {F::scale_mode,    23,  1,    0,   72,  word::one_unless_set_zero,      L::field,  false, false, 0},
    {F::op_ctrl_vld,   24,  1,    0,   71,  word::one_unless_set_zero,      L::field,  false, false, 0},
    {F::op_ctrl_mask,  25,  32,   0,   39,  word::value_or(0xFFFFFFFFu),    L::field,  false, false, 0},
    {F::op_ctrl_code,  26,  32,   0,   7,   word::value_or(0xF),            L::field,  false, false, 0},
    {F::op_ctrl_neg,   27,  1,    0,   6,   word::value,                    L::field,  false, false, 0},
    {F::dm_rss_vld,    28,  1,    0,   5,   word::constant(1),              L::field,  false, false, 0},
    {F::dm_rss_tag,    29,  2,    0,   3,   word::tag,                      L::field,  false, false, 0},
    {F::ns,            30,  3,    0,   0,   word::ns,                       L::ns,     false, false, 0},
    {F::alpha_byp,     3,   1,    0,   0,   word::none,                     L::hidden, false, false, 0},
};

// Two words, the 1.1 header and the fixed unit number 8. The kind selects both mnemonic and
// opcode, so the two tables must keep the same order: kind 2 is nlsat16 with opcode 3. Kinds 0 and
// 1, getlo and gethi, have the no-opcode marker 0xFFFFFFFF. In the rows, word::none on rnd3_val,
// rnd3_mode and reserved keeps them out of the words although they are listed; alpha_byp is left
// out of both. Its row position, word 0 bit 0, belongs to ns, so it must not gain a word item
// there.
const InstructionLayout kLayout = {
    kRows, std::size(kRows), F::kFieldCount, 2, kHeader11, 8, 255, 2,
    nl_inst_name, std::size(nl_inst_name), nl_opcode_bits, std::size(nl_opcode_bits),
    nullptr, 0,
};

}  // namespace

// Picks the 1.1 layout and delegates, so that operands are stored in one place for each hardware
// version that uses the protected constructor.
NLInstruction::NLInstruction(unsigned int rsb, unsigned int rss, unsigned int tag,
                             unsigned int kind, unsigned int op_a_rsb, unsigned int op_a_rss,
                             unsigned int op_a_tag, unsigned int op_b_rsb, unsigned int op_b_rss,
                             unsigned int op_b_tag)
    : NLInstruction(kLayout, rsb, rss, tag, kind, op_a_rsb, op_a_rss, op_a_tag, op_b_rsb,
                    op_b_rss, op_b_tag) {}

// Lets a subclass supply another layout while keeping the operand order and the checks of this
// class.
NLInstruction::NLInstruction(const InstructionLayout& layout, unsigned int rsb, unsigned int rss,
                             unsigned int tag, unsigned int kind, unsigned int op_a_rsb,
                             unsigned int op_a_rss, unsigned int op_a_tag, unsigned int op_b_rsb,
                             unsigned int op_b_rss, unsigned int op_b_tag)
    : Instruction(layout, rsb, rss, tag, kind) {
  // The operands are inherited, so they can only be filled here in the body, once the base is
  // built. Slot 0 must be operand A, because the rows read its tag with operand_tag(0).
  operands[0] = {op_a_rsb, op_a_rss, op_a_tag};
  // Slot 1 is operand B; the op_b_vld and op_b_tag rows both refer to it.
  operands[1] = {op_b_rsb, op_b_rss, op_b_tag};
}

// Adds one precondition to the base generation and otherwise passes its result through unchanged.
int NLInstruction::GenerateACO(std::ostream& out) {
  // Tested before the base is called, so the stream stays untouched on this error. Operand B gets
  // no such test because it may be absent.
  if (operands[0].tag == kNone) return -4;
  return Instruction::GenerateACO(out);
}

// Covers just the two rounding values; the rows leave every field non-mandatory until this is
// called.
void NLInstruction::SetImmediateValuesAsMandatory() {
  field(rnd1_val).OverrideMandatory();
  field(rnd2_val).OverrideMandatory();
}
