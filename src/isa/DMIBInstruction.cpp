#include "isa/DMIBInstruction.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = DMIBInstruction;
using L = ListingItem;

// Creation order, which is the listing's order. Only the predicate comes
// from field values; the instruction's own tag sits inside the reserved
// span, in bits 78-79.
constexpr FieldRow kRows[] = {
    // field               code width word bit  word item                   listing   text   mand   pair
    {F::reserved,          6,   42,   0,   72,  word::none,                 L::field,  false, false, 0},
    {F::rss_vld,           45,  1,    0,   71,  word::constant(1),          L::field,  false, false, 0},
    {F::op_ctrl_mask,      25,  32,   0,   39,  word::value_or(0xFFFFFFFFu), L::field, false, false, 0},
    {F::op_ctrl_code,      26,  32,   0,   7,   word::value_or(0xF),        L::field,  false, false, 0},
    {F::op_ctrl_neg,       27,  1,    0,   6,   word::value,                L::field,  false, false, 0},
    {F::dmib_rss_vld,      46,  1,    0,   5,   word::constant(1),          L::field,  false, false, 0},
    {F::dmib_rss_tag,      47,  2,    0,   3,   word::operand_tag(0),       L::field,  false, false, 0},
    {F::dmib_incr_val,     48,  3,    0,   0,   word::constant(1),          L::field,  false, false, 0},
    {FieldRow::kNoField,   18,  2,    0,   78,  word::tag,                  L::hidden, false, false, 0},
};

const InstructionLayout kLayout11 = {
    kRows, std::size(kRows), F::kFieldCount, 1, kHeader11, 10, 0, 1,
    dmib_inst_name, std::size(dmib_inst_name), nullptr, 0, nullptr, 0,
};

const InstructionLayout kLayout20 = {
    kRows, std::size(kRows), F::kFieldCount, 1, kHeader20, 10, 0, 1,
    dmib_inst_name, std::size(dmib_inst_name), nullptr, 0, nullptr, 0,
};

}  // namespace

const InstructionLayout& DMIBInstruction::Layout20() { return kLayout20; }

DMIBInstruction::DMIBInstruction(unsigned int rsb, unsigned int rss, unsigned int tag,
                                 unsigned int kind, unsigned int op_a_rsb, unsigned int op_a_rss,
                                 unsigned int op_a_tag)
    : DMIBInstruction(kLayout11, rsb, rss, tag, kind, op_a_rsb, op_a_rss, op_a_tag) {}

DMIBInstruction::DMIBInstruction(const InstructionLayout& layout, unsigned int rsb,
                                 unsigned int rss, unsigned int tag, unsigned int kind,
                                 unsigned int op_a_rsb, unsigned int op_a_rss,
                                 unsigned int op_a_tag)
    : Instruction(layout, rsb, rss, tag, kind) {
  operands[0] = {op_a_rsb, op_a_rss, op_a_tag};
}
