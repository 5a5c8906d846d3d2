/*
 * Checks the encoding and the listing line of SIGInstruction and SIGInstruction_20, which spread
 * their fields over three 128-bit words. Make returns either version through the base class, so
 * one table of cases can drive both. A test sets fields, then compares the bytes or single bits
 * with worked values, or the text from PrintACS with an expected line. Bit numbers in the byte
 * checks run through the whole instruction from 0 to 383, so 256 + 72 is bit 72 of the third word.
 */
#include "isa/SIGInstruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "isa/SIGInstruction_20.h"
#include "isa_test_util.h"

namespace {

using isa_test::BitsAt;
using isa_test::Bytes;
using isa_test::DiffBits;
using isa_test::Encode;
using isa_test::WordBytes;
using F = SIGInstruction;

// PrintACS puts this text right after the register when init is unset and then carries on with the
// loop items, so the line break falls in the middle of the expected output.
constexpr const char kMandatoryError[] = "\nError:: Not Configured mandatory values\n";

// Callers get the base type for both versions; a setter that belongs to 2.0 needs a cast back to
// SIGInstruction_20, which is valid just for objects made with v20 true.
std::unique_ptr<SIGInstruction> Make(bool v20, unsigned rsb, unsigned rss) {
  if (v20) return std::make_unique<SIGInstruction_20>(rsb, rss, 0);
  return std::make_unique<SIGInstruction>(rsb, rss, 0);
}

using Fields = std::vector<std::pair<F::Field, unsigned>>;

// Joins the words with the same single space that separates bytes, so the result can be compared
// directly with the hex text of a whole encoded instruction.
std::string Words(const char* w0, const char* w1, const char* w2) {
  return WordBytes(w0) + " " + WordBytes(w1) + " " + WordBytes(w2);
}

// The low byte 0x71 is made of ns 1, RSS 2 at bits 3 and 4 (0x10) and the two valid bits 5 and 6
// (0x60). An init of 0x100 starts at bit 7 and adds 0x8000, which gives the 0x8071 of the loop
// cases. The same settings land elsewhere on 2.0: loop0_cnt_max 7 is 0x1c00 in the upper half of
// word 0 on 1.1, where it starts at bit 74, and 0x0e00 on 2.0, where it starts at bit 73.
TEST(SIGInstructionTest, WorkedEncodingsAndLines) {
  const Fields loops = {{F::init, 0x100},      {F::loop0_cnt_max, 7}, {F::loop0_stride, 0x40},
                        {F::loop1_cnt_max, 3}, {F::loop1_stride, 0x200}, {F::mem_sel, 1},
                        {F::child_vld, 1}};
  const char* loops_line =
      "sigb R1.2, init = 0x100, l0=0x7 xx 0x40, l1=0x3 xx 0x200, l2=0x0 xx 0x0, l3=0x0 xx 0x0, "
      "mem_sel = 0x1, child_vld = 0x1;\n";
  // The four loop items are printed as zeros even when no loop field was set, while items such as
  // mem_sel appear in the loops line after being set.
  const std::string no_init_line = std::string("sigb R1.2") + kMandatoryError +
                                   ", l0=0x0 xx 0x0, l1=0x0 xx 0x0, l2=0x0 xx 0x0, l3=0x0 xx 0x0;\n";
  struct Case {
    const char* name;
    bool v20;
    Fields fields;
    std::string bytes;
    std::string line;
  } cases[] = {
      {"nothing set, 1.1", false, {},
       Words("0x10880000000000000000000000000071", "0x10a80000000000000000000000000000",
             "0x10c80000000000000000000000000000"),
       no_init_line},
      {"nothing set, 2.0", true, {},
       Words("0x21080000000000000000000000000071", "0x21280000000000000000000000000000",
             "0x21480000000000000000000000000000"),
       no_init_line},
      {"two loops, 1.1", false, loops,
       Words("0x1088000008001c000c00000000008071", "0x10a80000100000000000000000000000",
             "0x10c80000000000000000000400200000"),
       loops_line},
      {"two loops, 2.0", true, loops,
       Words("0x2108000004000e000600000000008071", "0x21280000800000000000000000000000",
             "0x21480000000000000000002001000000"),
       loops_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sig = Make(c.v20, 1, 2);
    isa_test::SetFields(*sig, c.fields);
    const auto encoded = Encode(*sig);
    EXPECT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.hex, c.bytes);
    EXPECT_EQ(sig->PrintACS(), c.line);
  }
  auto first = Make(false, 1, 2);
  // The text starts with the least significant byte, so 71 opens the word and the header byte 10
  // ends it. Sixteen two-digit bytes and fifteen spaces make 47 characters.
  EXPECT_EQ(Encode(*first).hex.substr(0, 47), "71 00 00 00 00 00 00 00 00 00 00 00 00 00 88 10");
}

TEST(SIGInstructionTest, FieldTablesOfBothVersions) {
  // field, code, width on 1.1 and 2.0 (0: not in that version), the word
  // holding the first bit and that bit on 1.1 and 2.0. A split field
  // continues at bit 0 of the next word; the other words have 0 on 1.1 and
  // 255 on 2.0.
  struct Row {
    F::Field field;
    uint32_t code;
    int width11, width20;
    int word, bit11, bit20;
    bool mandatory;
    bool split;
  } rows[] = {
      {F::ns, 30, 3, 3, 0, 0, 0, false, false},
      {F::dm_rss_tag, 29, 2, 2, 0, 3, 3, false, false},
      {F::dm_rss_vld, 28, 1, 1, 0, 5, 5, false, false},
      {F::rss_vld, 45, 1, 1, 0, 6, 6, false, false},
      {F::init, 89, 19, 18, 0, 7, 7, true, false},
      {F::loop3_cnt_max, 88, 16, 16, 0, 26, 25, true, false},
      {F::loop2_cnt_max, 87, 16, 16, 0, 42, 41, true, false},
      {F::loop1_cnt_max, 86, 16, 16, 0, 58, 57, true, false},
      {F::loop0_cnt_max, 85, 16, 16, 0, 74, 73, true, false},
      {F::parent_vld, 84, 1, 1, 0, 90, 89, false, false},
      {F::child_vld, 83, 1, 1, 0, 91, 90, false, false},
      {F::rollover_mode, 82, 1, 1, 0, 92, 91, false, false},
      {F::rollover, 81, 1, 1, 0, 93, 92, false, false},
      {F::producer, 80, 1, 1, 0, 94, 93, false, false},
      {F::iter_cnt_check_flag_ptr, 79, 3, 6, 0, 95, 94, false, false},
      {F::iter_cnt_check_sync, 78, 32, 32, 0, 98, 100, false, true},
      {F::iter_cnt_done_sync, 77, 32, 32, 1, 16, 18, false, false},
      {F::iter_cnt_max, 76, 32, 32, 1, 48, 50, false, false},
      {F::loop3_iter_reset, 75, 1, 1, 1, 80, 82, false, false},
      {F::loop2_iter_reset, 74, 1, 1, 1, 81, 83, false, false},
      {F::loop1_iter_reset, 73, 1, 1, 1, 82, 84, false, false},
      {F::loop0_iter_reset, 72, 1, 1, 1, 83, 85, false, false},
      {F::sync_flag_sel, 71, 5, 2, 1, 84, 86, false, false},
      {F::num_sync_buffer, 70, 2, 6, 1, 89, 88, false, false},
      {F::sync_en, 53, 1, 1, 1, 91, 94, false, false},
      {F::mem_sel, 69, 2, 2, 1, 92, 95, false, false},
      {F::loop3_stride, 68, 16, 16, 1, 94, 97, true, false},
      {F::loop2_stride, 67, 16, 16, 1, 110, 113, true, true},
      {F::loop1_stride, 66, 16, 16, 2, 12, 15, true, false},
      {F::loop0_stride, 65, 16, 16, 2, 28, 31, true, false},
      {F::loop3_break_inner_en, 64, 1, 1, 2, 44, 47, false, false},
      {F::loop2_break_inner_en, 63, 1, 1, 2, 45, 48, false, false},
      {F::loop1_break_inner_en, 62, 1, 1, 2, 46, 49, false, false},
      {F::loop0_break_inner_en, 61, 1, 1, 2, 47, 50, false, false},
      {F::loop3_break_outer_en, 60, 1, 1, 2, 48, 51, false, false},
      {F::loop2_break_outer_en, 59, 1, 1, 2, 49, 52, false, false},
      {F::loop1_break_outer_en, 58, 1, 1, 2, 50, 53, false, false},
      {F::loop0_break_outer_en, 57, 1, 1, 2, 51, 54, false, false},
      {F::loop_break_cnt_max, 56, 16, 16, 2, 52, 55, false, false},
      {F::lm_en, 55, 1, 1, 2, 68, 71, false, false},
      {F::sync_mode, 94, 0, 1, 2, 0, 72, false, false},
      {F::rseserved, 54, 45, 41, 2, 69, 73, false, false},
  };
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    std::vector<isa_test::FieldDef> defs;
    for (const Row& r : rows) {
      const int width = v20 ? r.width20 : r.width11;
      // Drops sync_mode from the 1.1 list, the one row with a zero width.
      if (width == 0) continue;
      std::vector<int> positions(3, v20 ? 255 : 0);
      positions[static_cast<size_t>(r.word)] = v20 ? r.bit20 : r.bit11;
      // Must come after the filler is in place, because on 2.0 it replaces a 255. The index stays
      // inside the three entries, since the split rows start in word 0 or 1.
      if (r.split) positions[static_cast<size_t>(r.word) + 1] = 0;
      defs.push_back({r.field, r.code, width, positions, false, r.mandatory});
    }
    isa_test::ExpectFieldTable(*Make(v20, 1, 2), defs);
  }
}

TEST(SIGInstructionTest, LinesWithAndWithoutInit) {
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    auto with_init = Make(v20, 3, 1);
    ASSERT_TRUE(with_init->SetLoop0Init(0x1234));
    // An ns given through SetNs is printed as the last item; without the call the line has no ns,
    // although the encoded default is 1.
    with_init->SetNs(2);
    EXPECT_EQ(with_init->PrintACS(),
              "sigb R3.1, init = 0x1234, l0=0x0 xx 0x0, l1=0x0 xx 0x0, l2=0x0 xx 0x0, "
              "l3=0x0 xx 0x0, ns = 0x2;\n");
    auto without = Make(v20, 3, 1);
    EXPECT_EQ(without->PrintACS(), std::string("sigb R3.1") + kMandatoryError +
                                       ", l0=0x0 xx 0x0, l1=0x0 xx 0x0, l2=0x0 xx 0x0, "
                                       "l3=0x0 xx 0x0;\n");
  }
  auto v20 = Make(true, 3, 1);
  ASSERT_TRUE(v20->SetLoop0Init(1));
  // The cast is needed because v20 is held as the base type, and it is valid because Make(true,
  // ...) built a SIGInstruction_20. In the line sync_mode comes before lm_en, although lm_en has
  // the lower bit.
  ASSERT_TRUE(static_cast<SIGInstruction_20&>(*v20).SetSyncMode(1));
  ASSERT_TRUE(v20->SetLmEn(1));
  v20->SetNs(8);  // above the ns field's limit: no ns item
  EXPECT_EQ(v20->PrintACS(),
            "sigb R3.1, init = 0x1, l0=0x0 xx 0x0, l1=0x0 xx 0x0, l2=0x0 xx 0x0, l3=0x0 xx 0x0, "
            "sync_mode = 0x1, lm_en = 0x1;\n");
}

// The low part fills the first word up to bit 113 and the rest goes to bit 0 of the next word. On
// 2.0 iter_cnt_check_sync has 14 bits left in word 0, so 0x12345678 gives 0x5678 & 0x3fff = 0x1678
// there and 0x12345678 >> 14 = 0x48d1 in word 1. For loop2_stride a single bit remains, so 0xabcd
// splits into 1 and 0x55e6.
TEST(SIGInstructionTest, SplitFieldsAreCutAtTheWordBoundary) {
  struct Case {
    const char* name;
    bool v20;
    F::Field field;
    unsigned value;
    int low_first, low_count;
    uint32_t low;
    int high_first, high_count;
    uint32_t high;
  } cases[] = {
      {"iter_cnt_check_sync, 1.1", false, F::iter_cnt_check_sync, 0x12345678, 98, 16, 0x5678, 128,
       16, 0x1234},
      {"iter_cnt_check_sync, 2.0", true, F::iter_cnt_check_sync, 0x12345678, 100, 14, 0x1678, 128,
       18, 0x48d1},
      {"loop2_stride, 1.1", false, F::loop2_stride, 0xabcd, 128 + 110, 4, 0xd, 256, 12, 0xabc},
      {"loop2_stride, 2.0", true, F::loop2_stride, 0xabcd, 128 + 113, 1, 0x1, 256, 15, 0x55e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = Make(c.v20, 1, 2);
    auto sig = Make(c.v20, 1, 2);
    ASSERT_TRUE(sig->field(c.field).SetFieldValue(c.value));
    const std::string bytes = Bytes(*sig);
    EXPECT_EQ(BitsAt(bytes, c.low_first, c.low_count), c.low);
    EXPECT_EQ(BitsAt(bytes, c.high_first, c.high_count), c.high);
    // Nothing else moves, the headers least of all.
    auto full = Make(c.v20, 1, 2);
    // The maximum sets each bit of the field, so the difference from the untouched instruction is
    // the field's complete extent.
    ASSERT_TRUE(full->field(c.field).SetFieldValue(full->field(c.field).max_value()));
    std::vector<int> expected;
    // Built in ascending order, low part first, because the vectors are compared element by
    // element.
    for (int b = c.low_first; b < c.low_first + c.low_count; ++b) expected.push_back(b);
    for (int b = c.high_first; b < c.high_first + c.high_count; ++b) expected.push_back(b);
    EXPECT_EQ(DiffBits(Bytes(*base), Bytes(*full)), expected);
  }
}

// An empty bit list means that the setting does not reach the encoded bytes. The valid fields are
// given 0 for this reason: their bits are 1 in the encoding, so a value that was taken over would
// show as a cleared bit.
TEST(SIGInstructionTest, FieldsMoveTheirBitsOnly) {
  struct Case {
    const char* name;
    bool v20;
    Fields fields;
    std::vector<int> bits;
  } cases[] = {
      {"listing-only fields", false,
       {{F::ns, 7}, {F::dm_rss_tag, 3}, {F::dm_rss_vld, 0}, {F::rss_vld, 0},
        {F::rseserved, 0xFFFFFFFFu}},
       {}},
      {"listing-only fields, 2.0", true,
       {{F::ns, 7}, {F::dm_rss_tag, 3}, {F::dm_rss_vld, 0}, {F::rss_vld, 0},
        {F::rseserved, 0xFFFFFFFFu}},
       {}},
      {"sync_mode, 2.0", true, {{F::sync_mode, 1}}, {256 + 72}},
      {"lm_en, 1.1", false, {{F::lm_en, 1}}, {256 + 68}},
      {"lm_en, 2.0", true, {{F::lm_en, 1}}, {256 + 71}},
      {"producer, 1.1", false, {{F::producer, 1}}, {94}},
      {"sync_en, 2.0", true, {{F::sync_en, 1}}, {128 + 94}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isa_test::ChangedBits([&] { return Make(c.v20, 1, 2); }, c.fields), c.bits);
  }
  auto with_ns = Make(false, 1, 2);
  // In contrast to the ns field value in the cases above, which moves no bit, SetNs does change
  // the encoding.
  with_ns->SetNs(5);
  EXPECT_EQ(BitsAt(Bytes(*with_ns), 0, 3), 5u);
}

// The largest value is 2^width - 1, so init allows 0x7ffff with 19 bits on 1.1 and 0x3ffff with 18
// on 2.0. The 2.0 limit is not always the wider one: num_sync_buffer grows from 3 to 63 while
// sync_flag_sel shrinks from 31 to 3.
TEST(SIGInstructionTest, LimitsPerVersion) {
  struct Case {
    F::Field field;
    unsigned max11, max20;
  } cases[] = {
      {F::init, 0x7ffff, 0x3ffff},
      {F::num_sync_buffer, 3, 63},
      {F::sync_flag_sel, 31, 3},
      {F::iter_cnt_check_flag_ptr, 7, 63},
      {F::loop0_stride, 0xffff, 0xffff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto v11 = Make(false, 0, 0);
    auto v20 = Make(true, 0, 0);
    EXPECT_TRUE(v11->field(c.field).SetFieldValue(c.max11));
    EXPECT_FALSE(v11->field(c.field).SetFieldValue(c.max11 + 1));
    EXPECT_TRUE(v20->field(c.field).SetFieldValue(c.max20));
    EXPECT_FALSE(v20->field(c.field).SetFieldValue(c.max20 + 1));
  }
  auto v20 = Make(true, 0, 0);
  EXPECT_FALSE(v20->SetLoop0Init(0x7ffff));
  // A refused value does not mark the field as set, so the return value is the caller's notice
  // that init is still missing.
  EXPECT_FALSE(v20->field(F::init).is_set());
}

TEST(SIGInstructionTest, RssAboveThreeIsRefused) {
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    auto top = Make(v20, 3, 3);
    EXPECT_EQ(Encode(*top).status, 0);
    // The RSS has two bits in the encoding, so 3 is the highest that fits. The value 255 gets no
    // special treatment here, and the refusal comes before a byte reaches the stream.
    for (unsigned rss : {4u, 7u, 255u}) {
      auto sig = Make(v20, 3, rss);
      std::ostringstream out;
      EXPECT_EQ(sig->GenerateACO(out), -4);
      EXPECT_TRUE(out.str().empty());
    }
  }
}

// The public tag member takes the second constructor argument, and the same 3 appears in bits 3
// and 4 of the encoding. GetRollOver returns 0 for a rollover that was not set.
TEST(SIGInstructionTest, TagIsTheRssAndRolloverIsReadable) {
  auto sig = Make(false, 2, 3);
  EXPECT_EQ(sig->tag, 3u);
  EXPECT_EQ(sig->GetRollOver(), 0u);
  ASSERT_TRUE(sig->SetRollover(1));
  EXPECT_EQ(sig->GetRollOver(), 1u);
  EXPECT_EQ(BitsAt(Bytes(*sig), 3, 2), 3u);
}

}  // namespace
