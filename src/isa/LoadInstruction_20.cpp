/*
 * Describes the hardware-2.0 loader word as a table of field positions and hands it to the shared
 * loader constructor. Visible rows fill bits 0 to 113 without a gap: op_a_offset takes 18 bits
 * from 85 to 102, kmean_en follows at 103 and reserved ends at 113. Widening one field therefore
 * means moving its neighbours. The hidden rows overlap live bits, op_a_hold with sync_en at 84 and
 * zero_insert with reserved at 105, so they must keep word::none.
 */
#include "isa/LoadInstruction_20.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = LoadInstruction;
using L = ListingItem;

// Table order is the listing's order; the hidden rows keep the hardware-1.1
// definitions of their fields.
constexpr FieldRow kRows[] = {
    // field           code width word bit  word item                       listing   text   mand   pair
    {F::op_imm,        49,  2,    0,   72,  word::value,                    L::field,  true,  false, 0},
    {F::reserved,      6,   10,   0,   104, word::none,                     L::field,  false, false, 0},
    {F::kmean_en,      93,  1,    0,   103, word::value,                    L::field,  false, false, 0},
    {F::op_a_offset,   51,  18,   0,   85,  word::value,                    L::field,  false, false, 0},
    {F::sync_en,       53,  1,    0,   84,  word::value,                    L::field,  false, false, 0},
    {F::rss_tag,       18,  2,    0,   82,  word::tag,                      L::field,  false, false, 0},
    {F::opcode,        19,  6,    0,   76,  word::opcode,                   L::field,  false, false, 0},
    {F::op_a_tag,      20,  2,    0,   74,  word::operand_tag(0),           L::field,  false, false, 0},
    {F::rss_vld,       45,  1,    0,   71,  word::constant(1),              L::field,  false, false, 0},
    {F::op_ctrl_mask,  25,  32,   0,   39,  word::value_or(0xFFFFFFFFu),    L::field,  false, false, 0},
    {F::op_ctrl_code,  26,  32,   0,   7,   word::value_or(0xF),            L::field,  false, false, 0},
    {F::op_ctrl_neg,   27,  1,    0,   6,   word::value,                    L::field,  false, false, 0},
    {F::dm_rss_vld,    28,  1,    0,   5,   word::constant(1),              L::field,  false, false, 0},
    {F::dm_rss_tag,    29,  2,    0,   3,   word::tag,                      L::field,  false, false, 0},
    {F::ns,            30,  3,    0,   0,   word::ns_or_one,                L::ns,     false, false, 0},
    {F::zero_insert,   50,  1,    0,   105, word::none,                     L::hidden, false, false, 0},
    {F::op_a_hold,     52,  1,    0,   84,  word::none,                     L::hidden, false, false, 0},
};

// One word, with the unit number taken from the RSB and the 2.0 name and opcode tables. Both
// tables are indexed by kind and need the same order: kind 9 is listed as ldmcastd and has opcode
// 13, not 9.
const InstructionLayout kLayout = {
    kRows, std::size(kRows), F::kFieldCount, 1, kHeader20, kUnitFromRsb, 0, 1,
    load_inst_name_20, std::size(load_inst_name_20), load_opcode_bits_20,
    std::size(load_opcode_bits_20), nullptr, 0,
};

}  // namespace

// Swaps only the layout; operand handling stays with LoadInstruction.
LoadInstruction_20::LoadInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag,
                                       unsigned int kind, unsigned int op_a_rsb,
                                       unsigned int op_a_rss, unsigned int op_a_tag)
    : LoadInstruction(kLayout, rsb, rss, tag, kind, op_a_rsb, op_a_rss, op_a_tag) {}
