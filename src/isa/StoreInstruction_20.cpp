/*
 * Defines how a store instruction is encoded on hardware 2.0 and feeds that table to the
 * StoreInstruction constructor that accepts a layout. The setters and field indices are inherited,
 * so only positions, widths and default items are given here. The mask and code rows carry
 * fallbacks, 0xFFFFFFFF and 0xF, for when no value was set.
 */
#include "isa/StoreInstruction_20.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = StoreInstruction;
using L = ListingItem;

// The listing's order; op_a_hold keeps its hardware-1.1 definition.
constexpr FieldRow kRows[] = {
    // field           code width word bit  word item                       listing   text   mand   pair
    {F::op_imm,        49,  5,    0,   109, word::none,                     L::field,  true,  false, 0},
    {F::reserved,      6,   17,   0,   97,  word::none,                     L::field,  false, false, 0},
    {F::op_a_offset,   51,  18,   0,   79,  word::value,                    L::field,  false, false, 0},
    {F::sync_en,       53,  1,    0,   78,  word::value,                    L::field,  false, false, 0},
    {F::op_a_hold,     52,  1,    0,   78,  word::none,                     L::hidden, false, false, 0},
    {F::rss_tag,       18,  2,    0,   76,  word::tag,                      L::field,  false, false, 0},
    {F::opcode,        19,  6,    0,   70,  word::opcode,                   L::field,  false, false, 0},
    {F::op_a_tag,      20,  2,    0,   68,  word::operand_tag(0),           L::field,  false, false, 0},
    {F::op_b_tag,      22,  2,    0,   66,  word::operand_tag(1),           L::field,  false, false, 0},
    {F::rss_vld,       45,  1,    0,   65,  word::constant(1),              L::field,  false, false, 0},
    {F::op_ctrl_mask,  25,  32,   0,   33,  word::value_or(0xFFFFFFFFu),    L::field,  false, false, 0},
    {F::op_ctrl_code,  26,  32,   0,   1,   word::value_or(0xF),            L::field,  false, false, 0},
    {F::op_ctrl_neg,   27,  1,    0,   0,   word::value,                    L::field,  false, false, 0},
};

// A single word holds the whole instruction, with 9 as its fixed unit number. op_a_hold and
// sync_en both name bit 78, which works because op_a_hold's item is word::none and only sync_en
// supplies the bit. op_a_offset starts right above it and its 18 bits end at 96.
const InstructionLayout kLayout = {
    kRows, std::size(kRows), F::kFieldCount, 1, kHeader20, 9, 0, 2,
    store_inst_name, std::size(store_inst_name), store_opcode_bits, std::size(store_opcode_bits),
    nullptr, 0,
};

}  // namespace

// The arguments after kLayout are all unsigned int, so a swapped pair would still compile; keep
// rsb, rss, tag order for both operands.
StoreInstruction_20::StoreInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag,
                                         unsigned int kind, unsigned int op_a_rsb,
                                         unsigned int op_a_rss, unsigned int op_a_tag,
                                         unsigned int op_b_rsb, unsigned int op_b_rss,
                                         unsigned int op_b_tag)
    : StoreInstruction(kLayout, rsb, rss, tag, kind, op_a_rsb, op_a_rss, op_a_tag, op_b_rsb,
                       op_b_rss, op_b_tag) {}
