/*
 * Defines the three-word layout of the hardware-1.1 sequencer instruction and guards its
 * generation against an RSS that does not fit the tag. The rows fill bits 0 to 113 of each word
 * without gaps, and fields may cross a word boundary. For loop2_stride, 16 bits from bit 110 of
 * word 1, 4 bits fit there and 12 go to bits 0 to 11 of word 2, just below loop1_stride at bit 12.
 * Moving or widening a field thus affects its neighbours, even in the next word.
 */
#include "isa/SIGInstruction.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = SIGInstruction;
using L = ListingItem;

// The listing's order; each loop prints its count with its stride, so the
// stride rows are listed last. iter_cnt_check_sync runs from word 0 into
// word 1, loop2_stride from word 1 into word 2.
constexpr FieldRow kRows[] = {
    // field                     code width word bit  word item               listing   text   mand   pair
    {F::rseserved,               54,  45,   2,   69,  word::none,             L::field,  false, false, 0},
    {F::init,                    89,  19,   0,   7,   word::value,            L::field,  false, true,  0},
    {F::loop0_cnt_max,           85,  16,   0,   74,  word::value,            L::loop,   false, true,  F::loop0_stride},
    {F::loop1_cnt_max,           86,  16,   0,   58,  word::value,            L::loop,   false, true,  F::loop1_stride},
    {F::loop2_cnt_max,           87,  16,   0,   42,  word::value,            L::loop,   false, true,  F::loop2_stride},
    {F::loop3_cnt_max,           88,  16,   0,   26,  word::value,            L::loop,   false, true,  F::loop3_stride},
    {F::lm_en,                   55,  1,    2,   68,  word::value,            L::field,  false, false, 0},
    {F::loop_break_cnt_max,      56,  16,   2,   52,  word::value,            L::field,  false, false, 0},
    {F::loop0_break_outer_en,    57,  1,    2,   51,  word::value,            L::field,  false, false, 0},
    {F::loop1_break_outer_en,    58,  1,    2,   50,  word::value,            L::field,  false, false, 0},
    {F::loop2_break_outer_en,    59,  1,    2,   49,  word::value,            L::field,  false, false, 0},
    {F::loop3_break_outer_en,    60,  1,    2,   48,  word::value,            L::field,  false, false, 0},
    {F::loop0_break_inner_en,    61,  1,    2,   47,  word::value,            L::field,  false, false, 0},
    {F::loop1_break_inner_en,    62,  1,    2,   46,  word::value,            L::field,  false, false, 0},
    {F::loop2_break_inner_en,    63,  1,    2,   45,  word::value,            L::field,  false, false, 0},
    {F::loop3_break_inner_en,    64,  1,    2,   44,  word::value,            L::field,  false, false, 0},
    {F::mem_sel,                 69,  2,    1,   92,  word::value,            L::field,  false, false, 0},
    {F::sync_en,                 53,  1,    1,   91,  word::value,            L::field,  false, false, 0},
    {F::num_sync_buffer,         70,  2,    1,   89,  word::value,            L::field,  false, false, 0},
    {F::sync_flag_sel,           71,  5,    1,   84,  word::value,            L::field,  false, false, 0},
    {F::loop0_iter_reset,        72,  1,    1,   83,  word::value,            L::field,  false, false, 0},
    {F::loop1_iter_reset,        73,  1,    1,   82,  word::value,            L::field,  false, false, 0},
    {F::loop2_iter_reset,        74,  1,    1,   81,  word::value,            L::field,  false, false, 0},
    {F::loop3_iter_reset,        75,  1,    1,   80,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_max,            76,  32,   1,   48,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_done_sync,      77,  32,   1,   16,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_check_sync,     78,  32,   0,   98,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_check_flag_ptr, 79,  3,    0,   95,  word::value,            L::field,  false, false, 0},
    {F::producer,                80,  1,    0,   94,  word::value,            L::field,  false, false, 0},
    {F::rollover,                81,  1,    0,   93,  word::value,            L::field,  false, false, 0},
    {F::rollover_mode,           82,  1,    0,   92,  word::value,            L::field,  false, false, 0},
    {F::child_vld,               83,  1,    0,   91,  word::value,            L::field,  false, false, 0},
    {F::parent_vld,              84,  1,    0,   90,  word::value,            L::field,  false, false, 0},
    {F::rss_vld,                 45,  1,    0,   6,   word::constant(1),      L::field,  false, false, 0},
    {F::dm_rss_vld,              28,  1,    0,   5,   word::constant(1),      L::field,  false, false, 0},
    {F::dm_rss_tag,              29,  2,    0,   3,   word::tag,              L::field,  false, false, 0},
    {F::ns,                      30,  3,    0,   0,   word::ns_or_one,        L::ns,     false, false, 0},
    {F::loop0_stride,            65,  16,   2,   28,  word::value,            L::hidden, false, true,  0},
    {F::loop1_stride,            66,  16,   2,   12,  word::value,            L::hidden, false, true,  0},
    {F::loop2_stride,            67,  16,   1,   110, word::value,            L::hidden, false, true,  0},
    {F::loop3_stride,            68,  16,   1,   94,  word::value,            L::hidden, false, true,  0},
};

// Three words with the unit number taken from the RSB. There is no opcode table and no opcode row,
// since sigb is the sole kind. The four stride rows are hidden only in the listing, where the loop
// rows print them through their pair column; they keep word::value and are still encoded. If they
// became visible fields, each stride would be listed twice. The init, count and stride rows are
// marked mandatory, nine fields in all, and the rest are optional.
const InstructionLayout kLayout = {
    kRows, std::size(kRows), F::kFieldCount, 3, kHeader11, kUnitFromRsb, 0, 0,
    sigb_inst_name, std::size(sigb_inst_name), nullptr, 0, nullptr, 0,
};

}  // namespace

// Chooses the 1.1 layout; everything else is left to the protected constructor, which a subclass
// can call with a different one.
SIGInstruction::SIGInstruction(unsigned int rsb, unsigned int rss, unsigned int kind)
    : SIGInstruction(kLayout, rsb, rss, kind) {}

// Passes rss twice, first as the RSS and then as the tag, which is what makes the two equal. The
// range is not tested here, so an instruction with an RSS of 4 can be built and is turned down
// only when it is generated.
SIGInstruction::SIGInstruction(const InstructionLayout& layout, unsigned int rsb,
                               unsigned int rss, unsigned int kind)
    : Instruction(layout, rsb, rss, rss, kind) {}

// Checks the RSS before anything is written. The limit follows from the two-bit dm_rss_tag at bits
// 3 and 4: 3 is binary 11 and fits, while 4 is binary 100 and would need bit 5, which belongs to
// dm_rss_vld. RSS is compared as it stands at the time of the call.
int SIGInstruction::GenerateACO(std::ostream& out) {
  // A larger RSS (first free slot plus group index) would run into the word
  // index of the header and its tag into the neighbouring bits.
  if (RSS > kMaxRss) return -4;
  // From here on the result is the base's own, passed back unchanged.
  return Instruction::GenerateACO(out);
}
