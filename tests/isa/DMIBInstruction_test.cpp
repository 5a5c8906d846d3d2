#include "isa/DMIBInstruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "isa/DMIBInstruction_20.h"
#include "isa_test_util.h"

namespace {

using isa_test::BitsAt;
using isa_test::Bytes;
using isa_test::DiffBits;
using F = DMIBInstruction;

struct Regs {
  unsigned rss, tag, a_rsb, a_tag;
};

std::unique_ptr<DMIBInstruction> Make(bool v20, const Regs& r) {
  if (v20) return std::make_unique<DMIBInstruction_20>(10, r.rss, r.tag, 0, r.a_rsb, 2, r.a_tag);
  return std::make_unique<DMIBInstruction>(10, r.rss, r.tag, 0, r.a_rsb, 2, r.a_tag);
}

using Fields = std::vector<std::pair<F::Field, unsigned>>;

constexpr Regs kPlain{0, 0, 4, 0};

TEST(DMIBInstructionTest, WorkedEncodingsAndLines) {
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    Fields fields;
    const char* word;  // not checked when null
    const char* line;
  } cases[] = {
      {"nothing set, 1.1", false, kPlain, {}, "0x15000000000000FFFFFFFF80000007A1", ""},
      {"nothing set, 2.0", true, kPlain, {}, "0x2A000000000000FFFFFFFF80000007A1", ""},
      {"predicate code", false, {1, 2, 4, 3}, {{F::op_ctrl_code, 1}}, nullptr,
       "dmib R10.2.1, R4.3, op_ctrl_code = 0x1;\n"},
      {"predicate code, 2.0", true, {1, 2, 4, 3}, {{F::op_ctrl_code, 1}}, nullptr,
       "dmib R10.2.1, R4.3, op_ctrl_code = 0x1;\n"},
      {"increment prints what it was given", false, kPlain, {{F::dmib_incr_val, 2}}, nullptr,
       "dmib R10.0, R4.0, dmib_incr_val = 0x2;\n"},
      {"no tag, no RSS, operand without a tag", false, {255, 255, 4, 255}, {{F::rss_vld, 1}},
       nullptr, "dmib R10, R4.255, rss_vld = 0x1;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dmib = Make(c.v20, c.regs);
    isa_test::SetFields(*dmib, c.fields);
    isa_test::ExpectWordAndLine(*dmib, c.word, c.line);
  }
}

TEST(DMIBInstructionTest, FieldTableIsTheSameOnBothVersions) {
  const std::vector<isa_test::FieldDef> defs = {
      {F::reserved, 6, 42, {72}, false, false},     {F::rss_vld, 45, 1, {71}, false, false},
      {F::op_ctrl_mask, 25, 32, {39}, false, false}, {F::op_ctrl_code, 26, 32, {7}, false, false},
      {F::op_ctrl_neg, 27, 1, {6}, false, false},   {F::dmib_rss_vld, 46, 1, {5}, false, false},
      {F::dmib_rss_tag, 47, 2, {3}, false, false},  {F::dmib_incr_val, 48, 3, {0}, false, false},
  };
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    isa_test::ExpectFieldTable(*Make(v20, kPlain), defs);
  }
}

TEST(DMIBInstructionTest, OnlyThePredicateAndTheTagsReachTheWord) {
  struct Case {
    const char* name;
    Regs regs;
    Fields fields;
    std::vector<int> bits;
  } cases[] = {
      {"listing-only fields", kPlain,
       {{F::dmib_incr_val, 2}, {F::dmib_rss_tag, 3}, {F::dmib_rss_vld, 0}, {F::rss_vld, 0},
        {F::reserved, 0xFFFFFFFFu}},
       {}},
      {"zero predicate values are the defaults", kPlain, {{F::op_ctrl_code, 0}, {F::op_ctrl_mask, 0}},
       {}},
      {"op_ctrl_neg", kPlain, {{F::op_ctrl_neg, 1}}, {6}},
      {"the instruction's tag", {0, 1, 4, 0}, {}, {78}},
      {"operand A's tag", {0, 0, 4, 1}, {}, {3}},
  };
  for (bool v20 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto base = Make(v20, kPlain);
      auto set = Make(v20, c.regs);
      isa_test::SetFields(*set, c.fields);
      EXPECT_EQ(DiffBits(Bytes(*base), Bytes(*set)), c.bits);
    }
  }
  auto dmib = Make(false, kPlain);
  ASSERT_TRUE(dmib->SetDmibIncrVal(2));
  EXPECT_EQ(BitsAt(Bytes(*dmib), 0, 3), 1u);
  EXPECT_FALSE(dmib->SetDmibIncrVal(8));
  dmib->SetModeMultipleRSBSources(true);
  EXPECT_TRUE(dmib->multiple_rsb_sources());
}

}  // namespace
