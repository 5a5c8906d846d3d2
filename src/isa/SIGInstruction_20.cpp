/*
 * Describes the hardware-2.0 encoding of the sequencer instruction as data and hands it to the
 * shared base class. Each row of kRows ties a field index to its width, its word and lowest bit,
 * the item that fills it and its form in the listing. Row order serves the listing and the word
 * and bit columns serve the encoding, so the two are independent: sync_mode is the seventh row yet
 * sits at bit 72 of word 2. Each loop count row names its stride as its pair, and the stride's own
 * row is hidden. kLayout bundles the rows for the constructor.
 */
#include "isa/SIGInstruction_20.h"

#include <iterator>

#include "isa/OpcodeDefines.h"

namespace {

using F = SIGInstruction;
using L = ListingItem;

// The listing's order, sync_mode right after the loops; the stride rows are
// listed last. iter_cnt_check_sync runs from word 0 into word 1,
// loop2_stride from word 1 into word 2.
constexpr FieldRow kRows[] = {
    // field                     code width word bit  word item               listing   text   mand   pair
    {F::rseserved,               54,  41,   2,   73,  word::none,             L::field,  false, false, 0},
    {F::init,                    89,  18,   0,   7,   word::value,            L::field,  false, true,  0},
    {F::loop0_cnt_max,           85,  16,   0,   73,  word::value,            L::loop,   false, true,  F::loop0_stride},
    {F::loop1_cnt_max,           86,  16,   0,   57,  word::value,            L::loop,   false, true,  F::loop1_stride},
    {F::loop2_cnt_max,           87,  16,   0,   41,  word::value,            L::loop,   false, true,  F::loop2_stride},
    {F::loop3_cnt_max,           88,  16,   0,   25,  word::value,            L::loop,   false, true,  F::loop3_stride},
    {F::sync_mode,               94,  1,    2,   72,  word::value,            L::field,  false, false, 0},
    {F::lm_en,                   55,  1,    2,   71,  word::value,            L::field,  false, false, 0},
    {F::loop_break_cnt_max,      56,  16,   2,   55,  word::value,            L::field,  false, false, 0},
    {F::loop0_break_outer_en,    57,  1,    2,   54,  word::value,            L::field,  false, false, 0},
    {F::loop1_break_outer_en,    58,  1,    2,   53,  word::value,            L::field,  false, false, 0},
    {F::loop2_break_outer_en,    59,  1,    2,   52,  word::value,            L::field,  false, false, 0},
    {F::loop3_break_outer_en,    60,  1,    2,   51,  word::value,            L::field,  false, false, 0},
    {F::loop0_break_inner_en,    61,  1,    2,   50,  word::value,            L::field,  false, false, 0},
    {F::loop1_break_inner_en,    62,  1,    2,   49,  word::value,            L::field,  false, false, 0},
    {F::loop2_break_inner_en,    63,  1,    2,   48,  word::value,            L::field,  false, false, 0},
    {F::loop3_break_inner_en,    64,  1,    2,   47,  word::value,            L::field,  false, false, 0},
    {F::mem_sel,                 69,  2,    1,   95,  word::value,            L::field,  false, false, 0},
    {F::sync_en,                 53,  1,    1,   94,  word::value,            L::field,  false, false, 0},
    {F::num_sync_buffer,         70,  6,    1,   88,  word::value,            L::field,  false, false, 0},
    {F::sync_flag_sel,           71,  2,    1,   86,  word::value,            L::field,  false, false, 0},
    {F::loop0_iter_reset,        72,  1,    1,   85,  word::value,            L::field,  false, false, 0},
    {F::loop1_iter_reset,        73,  1,    1,   84,  word::value,            L::field,  false, false, 0},
    {F::loop2_iter_reset,        74,  1,    1,   83,  word::value,            L::field,  false, false, 0},
    {F::loop3_iter_reset,        75,  1,    1,   82,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_max,            76,  32,   1,   50,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_done_sync,      77,  32,   1,   18,  word::value,            L::field,  false, false, 0},
    {F::iter_cnt_check_sync,     78,  32,   0,   100, word::value,            L::field,  false, false, 0},
    {F::iter_cnt_check_flag_ptr, 79,  6,    0,   94,  word::value,            L::field,  false, false, 0},
    {F::producer,                80,  1,    0,   93,  word::value,            L::field,  false, false, 0},
    {F::rollover,                81,  1,    0,   92,  word::value,            L::field,  false, false, 0},
    {F::rollover_mode,           82,  1,    0,   91,  word::value,            L::field,  false, false, 0},
    {F::child_vld,               83,  1,    0,   90,  word::value,            L::field,  false, false, 0},
    {F::parent_vld,              84,  1,    0,   89,  word::value,            L::field,  false, false, 0},
    {F::rss_vld,                 45,  1,    0,   6,   word::constant(1),      L::field,  false, false, 0},
    {F::dm_rss_vld,              28,  1,    0,   5,   word::constant(1),      L::field,  false, false, 0},
    {F::dm_rss_tag,              29,  2,    0,   3,   word::tag,              L::field,  false, false, 0},
    {F::ns,                      30,  3,    0,   0,   word::ns_or_one,        L::ns,     false, false, 0},
    {F::loop0_stride,            65,  16,   2,   31,  word::value,            L::hidden, false, true,  0},
    {F::loop1_stride,            66,  16,   2,   15,  word::value,            L::hidden, false, true,  0},
    {F::loop2_stride,            67,  16,   1,   113, word::value,            L::hidden, false, true,  0},
    {F::loop3_stride,            68,  16,   1,   97,  word::value,            L::hidden, false, true,  0},
};

// The fields fill bits 0 to 113 of each word without a gap, and one that runs past bit 113 goes on
// at bit 0 of the next word. iter_cnt_check_sync has 32 bits from bit 100: 14 fit in word 0, the
// other 18 take bits 0 to 17 of word 1, and iter_cnt_done_sync follows at 18. loop2_stride
// likewise puts one bit in word 1 and 15 in word 2, right below loop1_stride at 15. A changed
// width therefore moves its neighbours too. The opcode table is null because no row holds an
// opcode.
const InstructionLayout kLayout = {
    kRows, std::size(kRows), F::kFieldCount, 3, kHeader20, kUnitFromRsb, 255, 0,
    sigb_inst_name, std::size(sigb_inst_name), nullptr, 0, nullptr, 0,
};

}  // namespace

// Only the layout sets this class apart; it adds no data of its own. SetSyncMode names its field
// by index, so bit positions are found in kRows alone. kLayout has static storage and outlives
// instructions built while the program runs.
SIGInstruction_20::SIGInstruction_20(unsigned int rsb, unsigned int rss, unsigned int kind)
    : SIGInstruction(kLayout, rsb, rss, kind) {}
