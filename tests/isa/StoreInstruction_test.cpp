/*
 * Checks the encoding and the listing line of StoreInstruction and StoreInstruction_20, which fit
 * into one 128-bit word. Make builds either version from a Regs value, and the tests then set
 * fields and compare bits, bytes, text or status codes. Much of the coverage is about fields that
 * the two versions treat differently, and about fields that are accepted and listed without
 * changing the encoded bits.
 */
#include "isa/StoreInstruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "isa/StoreInstruction_20.h"
#include "isa_test_util.h"

namespace {

using isa_test::BitsAt;
using isa_test::Bytes;
using isa_test::DiffBits;
using isa_test::Encode;
using F = StoreInstruction;

constexpr const char kMandatoryError[] = "\nError:: Not Configured mandatory values\n";

// The value 255 marks a part as absent: with rss and tag at 255 the line shows a bare R9, and with
// b_rsb at 255 operand B is left out. The kind is an index into the store tables, such as 1 for
// st8 and 4 for st128.
struct Regs {
  unsigned rss, tag, kind, a_rsb, a_rss, a_tag, b_rsb, b_tag;
};

std::unique_ptr<StoreInstruction> Make(bool v20, const Regs& r) {
  if (v20) {
    return std::make_unique<StoreInstruction_20>(9, r.rss, r.tag, r.kind, r.a_rsb, r.a_rss,
                                                 r.a_tag, r.b_rsb, 255, r.b_tag);
  }
  return std::make_unique<StoreInstruction>(9, r.rss, r.tag, r.kind, r.a_rsb, r.a_rss, r.a_tag,
                                            r.b_rsb, 255, r.b_tag);
}

using Fields = std::vector<std::pair<F::Field, unsigned>>;

// In the worked 1.1 word the predicate code 0xF from bit 1 gives the final 0x1E, and the all-ones
// mask fills bits 33 to 64. The 0xC3 above it holds the mask's last bit, rss_vld at bit 65 and
// st8's opcode 3 at bits 70 and 71.
constexpr Regs kPlain{0, 0, 1, 3, 0, 0, 8, 0};

TEST(StoreInstructionTest, WorkedEncodingsAndLines) {
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    Fields fields;
    const char* word;  // not checked when null
    const char* line;
  } cases[] = {
      {"nothing set, 1.1", false, kPlain, {}, "0x14800000000000C3FFFFFFFE0000001E", ""},
      {"nothing set, 2.0", true, kPlain, {}, "0x29000000000000C3FFFFFFFE0000001E", ""},
      {"sync_en alone", false, {1, 1, 1, 4, 5, 6, 255, 255}, {{F::sync_en, 1}}, nullptr,
       "st8 R9.1, R4.6, sync_en = 0x1;\n"},
      {"operand B, immediate and predicate", false, {1, 1, 1, 4, 5, 6, 7, 2},
       {{F::op_imm, 7}, {F::sync_en, 1}, {F::op_ctrl_code, 5}}, nullptr,
       "st8 R9.1, R4.6, R7.2, 0x7, sync_en = 0x1, op_ctrl_code = 0x5;\n"},
      {"op_a_hold is not printed on 2.0", true, {1, 1, 1, 4, 5, 6, 255, 255}, {{F::op_a_hold, 1}},
       nullptr, ""},
      {"op_a_hold prints on 1.1", false, {1, 1, 1, 4, 5, 6, 255, 255}, {{F::op_a_hold, 1}},
       nullptr, "st8 R9.1, R4.6, op_a_hold = 0x1;\n"},
      {"no tag, no RSS", false, {255, 255, 2, 4, 0, 1, 255, 255}, {{F::sync_en, 1}}, nullptr,
       "st16 R9, R4.1, sync_en = 0x1;\n"},
      {"tag 3, RSS 2", true, {2, 3, 4, 4, 0, 1, 255, 255}, {{F::sync_en, 1}}, nullptr,
       "st128 R9.3.2, R4.1, sync_en = 0x1;\n"},
  };
  // The expected lines show operand A with its a_tag, so a_rss 5 and a_tag 6 print as R4.6. A
  // store with no set field to print gives an empty text, which is why op_a_hold alone yields no
  // line on 2.0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = Make(c.v20, c.regs);
    isa_test::SetFields(*store, c.fields);
    isa_test::ExpectWordAndLine(*store, c.word, c.line);
  }
}

// On 2.0 sync_en has bit 78, the position that op_a_hold's kept definition also names.
TEST(StoreInstructionTest, FieldTablesOfBothVersions) {
  // field, code, width and first bit on 1.1, on 2.0; op_imm alone is in text
  // mode; op_a_hold keeps its 1.1 definition on 2.0.
  const std::vector<isa_test::OneWordRow> rows = {
      {F::op_imm, 49, 5, 109, 5, 109},        {F::reserved, 6, 10, 99, 17, 97},
      {F::op_a_offset, 51, 19, 80, 18, 79},   {F::sync_en, 53, 1, 79, 1, 78},
      {F::op_a_hold, 52, 1, 78, 1, 78},       {F::rss_tag, 18, 2, 76, 2, 76},
      {F::opcode, 19, 6, 70, 6, 70},          {F::op_a_tag, 20, 2, 68, 2, 68},
      {F::op_b_tag, 22, 2, 66, 2, 66},        {F::rss_vld, 45, 1, 65, 1, 65},
      {F::op_ctrl_mask, 25, 32, 33, 32, 33},  {F::op_ctrl_code, 26, 32, 1, 32, 1},
      {F::op_ctrl_neg, 27, 1, 0, 1, 0},
  };
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    isa_test::ExpectFieldTable(*Make(v20, kPlain),
                               isa_test::OneWordDefs(rows, v20, F::op_imm));
  }
}

// Predicate fields set to 0 leave the encoded defaults in place, code 0xF and an all-ones mask. A
// code of 1 does replace 0xF: bit 1 stays set and bits 2, 3 and 4 are cleared. An empty list means
// the bytes do not change, as for op_a_hold on 2.0.
TEST(StoreInstructionTest, FieldsMoveTheirBitsOnly) {
  struct Case {
    const char* name;
    bool v20;
    Fields fields;
    std::vector<int> bits;
  } cases[] = {
      {"zero predicate values are the defaults", false, {{F::op_ctrl_code, 0}, {F::op_ctrl_mask, 0}},
       {}},
      {"op_ctrl_code 1 replaces 0xF", false, {{F::op_ctrl_code, 1}}, {2, 3, 4}},
      {"op_imm and reserved only reach the listing", false, {{F::op_imm, 7}, {F::reserved, 0x3ff}},
       {}},
      {"op_imm and reserved only reach the listing, 2.0", true,
       {{F::op_imm, 31}, {F::reserved, 0x1ffff}}, {}},
      {"listing-only fields", false,
       {{F::rss_tag, 3}, {F::opcode, 0x3f}, {F::op_a_tag, 3}, {F::op_b_tag, 3}, {F::rss_vld, 0}},
       {}},
      {"op_a_hold, 1.1", false, {{F::op_a_hold, 1}}, {78}},
      {"op_a_hold, 2.0", true, {{F::op_a_hold, 1}}, {}},
      {"sync_en, 1.1", false, {{F::sync_en, 1}}, {79}},
      {"sync_en, 2.0", true, {{F::sync_en, 1}}, {78}},
      {"op_ctrl_neg", true, {{F::op_ctrl_neg, 1}}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isa_test::ChangedBits([&] { return Make(c.v20, kPlain); }, c.fields), c.bits);
  }
}

TEST(StoreInstructionTest, OffsetLimitsPerVersion) {
  auto v11 = Make(false, kPlain);
  auto v20 = Make(true, kPlain);
  EXPECT_TRUE(v11->SetOpAOffset(0x7ffff));
  // The offset is one bit narrower on 2.0, 18 instead of 19, so the largest 1.1 value is refused
  // there.
  EXPECT_FALSE(v20->SetOpAOffset(0x7ffff));
  EXPECT_TRUE(v20->SetOpAOffset(0x3ffff));
  EXPECT_EQ(BitsAt(Bytes(*v11), 80, 19), 0x7ffffu);
  EXPECT_EQ(BitsAt(Bytes(*v20), 79, 18), 0x3ffffu);
  EXPECT_FALSE(v11->SetOpImm(32));
}

TEST(StoreInstructionTest, MandatoryImmediateReportsItsAbsence) {
  auto store = Make(false, {1, 1, 1, 4, 5, 6, 255, 255});
  // Makes PrintACS produce a line although no field is set, with the error text where the
  // immediate would stand.
  store->SetImmediateValuesAsMandatory();
  EXPECT_EQ(store->PrintACS(), std::string("st8 R9.1, R4.6") + kMandatoryError + ";\n");
}

// The kind stword has the all-ones marker as its opcode, cut to the six bits 70 to 75. As st128
// has opcode 0, the two encodings differ in exactly those bits, and a marker spilling over would
// add more positions to the list.
TEST(StoreInstructionTest, KindWithoutAnOpcodeStaysInsideTheOpcodeBits) {
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    auto st128 = Make(v20, {0, 0, 4, 3, 0, 0, 8, 0});
    auto stword = Make(v20, {0, 0, 0, 3, 0, 0, 8, 0});
    EXPECT_EQ(DiffBits(Bytes(*st128), Bytes(*stword)), (std::vector<int>{70, 71, 72, 73, 74, 75}));
    // Kind 5 is one past the last store kind, so encoding fails with -9 and yields no bytes.
    auto outside = Make(v20, {0, 0, 5, 3, 0, 0, 8, 0});
    EXPECT_EQ(Encode(*outside).status, -9);
    EXPECT_EQ(Encode(*outside).hex, "");
  }
}

}  // namespace
