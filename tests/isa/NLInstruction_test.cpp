#include "isa/NLInstruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "isa/NLInstruction_20.h"
#include "isa_test_util.h"

namespace {

using isa_test::BitsAt;
using isa_test::Bytes;
using isa_test::DiffBits;
using isa_test::Encode;
using F = NLInstruction;

constexpr const char kMandatoryError[] = "\nError:: Not Configured mandatory values\n";

struct Regs {
  unsigned rss, tag, kind, a_rsb, a_tag, b_rsb, b_tag;
};

std::unique_ptr<NLInstruction> Make(bool v20, const Regs& r) {
  if (v20) {
    return std::make_unique<NLInstruction_20>(8, r.rss, r.tag, r.kind, r.a_rsb, 255, r.a_tag,
                                              r.b_rsb, 255, r.b_tag);
  }
  return std::make_unique<NLInstruction>(8, r.rss, r.tag, r.kind, r.a_rsb, 255, r.a_tag, r.b_rsb,
                                         255, r.b_tag);
}

using Fields = std::vector<std::pair<F::Field, unsigned>>;

// Four little-endian 32-bit units per word, as the packer holds them.
std::string Units(std::initializer_list<uint32_t> units) {
  std::string bytes;
  for (uint32_t u : units) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>((u >> (8 * k)) & 0xFF);
  }
  return isa_test::Hex(bytes);
}

constexpr Regs kCubic32{2, 3, 6, 7, 1, 255, 255};
constexpr Regs kNlsat16{1, 0, 2, 7, 2, 7, 1};

TEST(NLInstructionTest, WorkedEncodings) {
  const Fields cubic = {{F::rnd_mode, 1},  {F::rnd1_val, 5}, {F::alpha_val, 0x1234},
                        {F::k_val, 3},     {F::valid_val, 15}, {F::drn_byp, 1},
                        {F::cdrn_byp, 1},  {F::scale_mode, 0}, {F::relu_en, 0},
                        {F::alpha_byp, 0}};
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    Fields fields;
    unsigned ns;
    std::string bytes;
  } cases[] = {
      {"cubic32, 1.1", false, kCubic32, cubic, 1,
       "b9 07 00 00 80 ff ff ff ff 50 fd 06 00 00 08 14 00 1a 09 07 00 0a 02 00 00 00 00 00 00 00 "
       "28 14"},
      {"cubic32, 2.0", true, kCubic32, cubic, 1,
       "b9 07 00 00 80 ff ff ff ff 50 fd 06 00 00 08 28 00 1a 09 0e 00 14 05 00 00 00 00 00 00 00 "
       "28 28"},
      {"nlsat16 with nothing set, 1.1", false, kNlsat16, {}, 0,
       Units({0x000007A0, 0xFFFFFF80, 0x0000EBFF, 0x14040000, 0x04000000, 0, 0, 0x14240000})},
      {"nlsat16 with nothing set, 2.0", true, kNlsat16, {}, 0,
       Units({0x000007A0, 0xFFFFFF80, 0x0000EBFF, 0x28040000, 0x08000000, 0x00010000, 0,
              0x28240000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nl = Make(c.v20, c.regs);
    isa_test::SetFields(*nl, c.fields);
    nl->SetNs(static_cast<int>(c.ns));
    const auto encoded = Encode(*nl);
    EXPECT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.hex, c.bytes);
  }
}

TEST(NLInstructionTest, FieldTablesOfBothVersions) {
  // field, code, width on 1.1 and 2.0, and the first bit in words 0 and 1
  // (255: the word does not hold the field) on 1.1 and 2.0. k_val continues
  // at bit 0 of word 1; alpha_byp is in no 1.1 word.
  struct Row {
    F::Field field;
    uint32_t code;
    int width11, width20;
    std::vector<int> pos11, pos20;
    bool text_mode;
  } rows[] = {
      {F::reserved, 6, 64, 63, {255, 50}, {255, 51}, false},
      {F::rnd_mode, 7, 1, 1, {255, 49}, {255, 50}, false},
      {F::rnd2_mode, 8, 1, 1, {255, 48}, {255, 49}, false},
      {F::rnd3_mode, 9, 1, 1, {255, 47}, {255, 48}, false},
      {F::rnd1_val, 0, 6, 6, {255, 41}, {255, 42}, true},
      {F::rnd2_val, 1, 5, 5, {255, 36}, {255, 37}, true},
      {F::rnd3_val, 2, 5, 5, {255, 31}, {255, 32}, true},
      {F::relu_en, 10, 1, 1, {255, 30}, {255, 31}, false},
      {F::reduce_mode, 11, 2, 2, {255, 28}, {255, 29}, false},
      {F::op_ofst_en, 12, 1, 1, {255, 27}, {255, 28}, false},
      {F::out_sgnd_en, 13, 1, 1, {255, 26}, {255, 27}, false},
      {F::drn_byp, 14, 1, 1, {255, 25}, {255, 26}, false},
      {F::cdrn_byp, 15, 1, 1, {255, 24}, {255, 25}, false},
      {F::scale_sel, 16, 1, 1, {255, 23}, {255, 24}, false},
      {F::alpha_byp, 3, 1, 1, {0, 255}, {255, 23}, false},
      {F::alpha_val, 4, 16, 16, {255, 7}, {255, 7}, true},
      {F::k_val, 5, 32, 32, {89, 0}, {89, 0}, true},
      {F::valid_val, 17, 5, 5, {84, 255}, {84, 255}, true},
      {F::rss_tag, 18, 2, 2, {82, 255}, {82, 255}, false},
      {F::opcode, 19, 4, 4, {78, 255}, {78, 255}, false},
      {F::op_a_tag, 20, 2, 2, {76, 255}, {76, 255}, false},
      {F::op_b_vld, 21, 1, 1, {75, 255}, {75, 255}, false},
      {F::op_b_tag, 22, 2, 2, {73, 255}, {73, 255}, false},
      {F::scale_mode, 23, 1, 1, {72, 255}, {72, 255}, false},
      {F::op_ctrl_vld, 24, 1, 1, {71, 255}, {71, 255}, false},
      {F::op_ctrl_mask, 25, 32, 32, {39, 255}, {39, 255}, false},
      {F::op_ctrl_code, 26, 32, 32, {7, 255}, {7, 255}, false},
      {F::op_ctrl_neg, 27, 1, 1, {6, 255}, {6, 255}, false},
      {F::dm_rss_vld, 28, 1, 1, {5, 255}, {5, 255}, false},
      {F::dm_rss_tag, 29, 2, 2, {3, 255}, {3, 255}, false},
      {F::ns, 30, 3, 3, {0, 255}, {0, 255}, false},
  };
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    std::vector<isa_test::FieldDef> defs;
    for (const Row& r : rows) {
      defs.push_back({r.field, r.code, v20 ? r.width20 : r.width11, v20 ? r.pos20 : r.pos11,
                       r.text_mode, false});
    }
    isa_test::ExpectFieldTable(*Make(v20, kNlsat16), defs);
  }
}

TEST(NLInstructionTest, Lines) {
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    Fields fields;
    unsigned ns;
    std::string line;
  } cases[] = {
      {"valid_val alone", false, {2, 3, 2, 4, 1, 255, 255}, {{F::valid_val, 5}}, 0,
       "nlsat16 R8.3.2, R4.1, 0x5;\n"},
      {"valid_val and Ns", true, {2, 3, 2, 4, 1, 255, 255}, {{F::valid_val, 5}}, 3,
       "nlsat16 R8.3.2, R4.1, 0x5, ns = 0x3;\n"},
      {"nothing set", false, {2, 3, 2, 4, 1, 255, 255}, {}, 0, ""},
      {"text-mode fields lead in their own order", false, {2, 3, 6, 4, 1, 255, 255},
       {{F::k_val, 3}, {F::relu_en, 1}, {F::alpha_val, 0x10}, {F::rnd2_val, 2}, {F::rnd1_val, 1}},
       0, "cubic32 R8.3.2, R4.1, 0x1, 0x2, 0x10, 0x3, relu_en = 0x1;\n"},
      {"alpha_byp prints after op_b_tag on 2.0", true, {2, 3, 6, 4, 1, 255, 255},
       {{F::scale_mode, 0}, {F::alpha_byp, 1}, {F::op_b_tag, 2}}, 0,
       "cubic32 R8.3.2, R4.1, op_b_tag = 0x2, alpha_byp = 0x1, scale_mode = 0x0;\n"},
      {"alpha_byp is not printed on 1.1", false, {2, 3, 6, 4, 1, 255, 255}, {{F::alpha_byp, 1}}, 0,
       ""},
      {"operand A without a tag and operand B without a tag print", false,
       {2, 3, 2, 4, 255, 5, 255}, {{F::valid_val, 1}}, 0, "nlsat16 R8.3.2, R4.255, R5.255, 0x1;\n"},
      {"operand B with RSB 255 is left out", false, {2, 3, 2, 4, 1, 255, 1}, {{F::valid_val, 1}}, 0,
       "nlsat16 R8.3.2, R4.1, 0x1;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nl = Make(c.v20, c.regs);
    isa_test::SetFields(*nl, c.fields);
    nl->SetNs(static_cast<int>(c.ns));
    EXPECT_EQ(nl->PrintACS(), c.line);
  }
}

// Each case sets fields on a base instruction and names the bits (over both
// words; bit 128 is bit 0 of word 1) in which the words then differ.
TEST(NLInstructionTest, FieldsMoveTheirBitsOnly) {
  struct Case {
    const char* name;
    bool v20;
    Fields fields;
    std::vector<int> bits;
  } cases[] = {
      {"listing-only fields, 1.1", false,
       {{F::rnd3_mode, 1}, {F::rnd3_val, 31}, {F::reserved, 0xFFFFFFFFu}, {F::rss_tag, 3},
        {F::opcode, 15}, {F::op_a_tag, 3}, {F::op_b_vld, 1}, {F::op_b_tag, 3}, {F::dm_rss_vld, 0},
        {F::dm_rss_tag, 3}, {F::ns, 7}, {F::alpha_byp, 1}},
       {}},
      {"listing-only fields, 2.0", true,
       {{F::rnd3_mode, 0}, {F::rnd3_val, 31}, {F::reserved, 0xFFFFFFFFu}, {F::rss_tag, 3},
        {F::opcode, 15}},
       {}},
      {"alpha_byp, 2.0", true, {{F::alpha_byp, 1}}, {128 + 23}},
      {"op_ctrl_vld set to 0", false, {{F::op_ctrl_vld, 0}}, {71}},
      {"scale_mode set to 0", false, {{F::scale_mode, 0}}, {72}},
      {"out_sgnd_en set to 0, 1.1", false, {{F::out_sgnd_en, 0}}, {128 + 26}},
      {"out_sgnd_en set to 0, 2.0", true, {{F::out_sgnd_en, 0}}, {128 + 27}},
      {"the three flags set to 1 are their defaults", true,
       {{F::op_ctrl_vld, 1}, {F::scale_mode, 1}, {F::out_sgnd_en, 1}}, {}},
      {"zero predicate values are the defaults", false, {{F::op_ctrl_code, 0}, {F::op_ctrl_mask, 0}},
       {}},
      {"op_ctrl_code 1 replaces 0xF", false, {{F::op_ctrl_code, 1}}, {8, 9, 10}},
      {"rnd1_val, 1.1", false, {{F::rnd1_val, 1}}, {128 + 41}},
      {"rnd1_val, 2.0", true, {{F::rnd1_val, 1}}, {128 + 42}},
      {"rnd_mode, 1.1", false, {{F::rnd_mode, 1}}, {128 + 49}},
      {"rnd_mode, 2.0", true, {{F::rnd_mode, 1}}, {128 + 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isa_test::ChangedBits([&] { return Make(c.v20, kNlsat16); }, c.fields), c.bits);
  }
}

TEST(NLInstructionTest, KValIsSplitAcrossTheWordsWithoutTouchingTheHeader) {
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    auto nl = Make(v20, kNlsat16);
    ASSERT_TRUE(nl->SetKVal(0x12345678));
    const std::string bytes = Bytes(*nl);
    EXPECT_EQ(BitsAt(bytes, 89, 25), 0x345678u);
    EXPECT_EQ(BitsAt(bytes, 128, 7), 9u);

    auto base = Make(v20, kNlsat16);
    auto full = Make(v20, kNlsat16);
    ASSERT_TRUE(full->SetKVal(0xFFFFFFFFu));
    std::vector<int> expected;
    for (int b = 89; b < 114; ++b) expected.push_back(b);
    for (int b = 128; b < 135; ++b) expected.push_back(b);
    EXPECT_EQ(DiffBits(Bytes(*base), Bytes(*full)), expected);
  }
}

TEST(NLInstructionTest, OperandBPresenceInTheWordFollowsItsTag) {
  struct Case {
    const char* name;
    Regs regs;
    uint32_t bits_73_to_75;
  } cases[] = {
      {"RSB 5 without a tag", {1, 0, 2, 7, 2, 5, 255}, 0},
      {"RSB 255 with tag 1", {1, 0, 2, 7, 2, 255, 1}, 0x5},
      {"tag 3", {1, 0, 2, 7, 2, 7, 3}, 0x7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nl = Make(false, c.regs);
    EXPECT_EQ(BitsAt(Bytes(*nl), 73, 3), c.bits_73_to_75);
  }
}

TEST(NLInstructionTest, HeadersAndConstantsOfBothWords) {
  auto v11 = Make(false, kNlsat16);
  auto v20 = Make(true, kNlsat16);
  const std::string b11 = Bytes(*v11);
  const std::string b20 = Bytes(*v20);
  EXPECT_EQ(BitsAt(b11, 114, 5), 1u);        // RSS 1, word 0
  EXPECT_EQ(BitsAt(b11, 128 + 114, 5), 9u);  // RSS 1 + 8, word 1
  EXPECT_EQ(BitsAt(b11, 128 + 47, 1), 0u);
  EXPECT_EQ(BitsAt(b20, 128 + 48, 1), 1u);
  EXPECT_EQ(BitsAt(b11, 0, 3), 0u);  // Ns 0 stays 0
}

TEST(NLInstructionTest, OperandAWithoutATagIsRefused) {
  for (bool v20 : {false, true}) {
    auto nl = Make(v20, {1, 0, 2, 7, 255, 255, 255});
    ASSERT_TRUE(nl->SetValidVal(1));
    std::ostringstream out;
    EXPECT_EQ(nl->GenerateACO(out), -4);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(nl->PrintACS(), "nlsat16 R8.0.1, R7.255, 0x1;\n");
  }
}

TEST(NLInstructionTest, KindsWithoutAnOpcodeStayInsideTheOpcodeBits) {
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    for (unsigned kind : {0u, 1u}) {
      auto nop = Make(v20, {1, 0, 8, 7, 2, 7, 1});
      auto none = Make(v20, {1, 0, kind, 7, 2, 7, 1});
      EXPECT_EQ(DiffBits(Bytes(*nop), Bytes(*none)), (std::vector<int>{78, 79, 80, 81}));
    }
    auto outside = Make(v20, {1, 0, 9, 7, 2, 7, 1});
    std::ostringstream out;
    EXPECT_EQ(outside->GenerateACO(out), -9);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(outside->PrintACS(), "");
  }
}

TEST(NLInstructionTest, SettersGettersAndMandatoryImmediates) {
  auto nl = Make(true, {2, 3, 5, 4, 1, 6, 2});
  EXPECT_TRUE(nl->SetRnd1Val(63));
  EXPECT_FALSE(nl->SetRnd1Val(64));
  EXPECT_FALSE(nl->SetValidVal(32));
  EXPECT_FALSE(nl->SetReduceMode(4));
  EXPECT_TRUE(nl->SetAlphaVal(0xFFFF));
  EXPECT_FALSE(nl->SetAlphaVal(0x10000));
  EXPECT_TRUE(nl->SetOpCtrlCode(5));
  EXPECT_TRUE(nl->SetOpCtrlMask(0xF0));
  EXPECT_TRUE(nl->SetOpCtrlNeg(1));
  EXPECT_EQ(nl->GetOpCtrlCode(), 5u);
  EXPECT_EQ(nl->GetOpCtrlMask(), 0xF0u);
  EXPECT_EQ(nl->GetOpCtrlNeg(), 1u);
  EXPECT_EQ(nl->GetValidVal(), 0u);
  EXPECT_EQ(nl->GetOpARsb(), 4u);
  EXPECT_EQ(nl->GetOpARss(), 255u);
  EXPECT_EQ(nl->GetOpATag(), 1u);
  EXPECT_EQ(static_cast<NLInstruction_20&>(*nl).GetOpcode(), 5u);

  auto mandatory = Make(false, {2, 3, 2, 4, 1, 255, 255});
  mandatory->SetImmediateValuesAsMandatory();
  ASSERT_TRUE(mandatory->SetRnd2Val(3));
  EXPECT_EQ(mandatory->PrintACS(),
            std::string("nlsat16 R8.3.2, R4.1") + kMandatoryError + ", 0x3;\n");
  mandatory->SetModeMultipleRSBSources(true);
  EXPECT_TRUE(mandatory->multiple_rsb_sources());
}

}  // namespace
