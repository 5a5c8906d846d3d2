#include "isa/CUInstruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "isa/CUInstruction_20.h"
#include "isa_test_util.h"

namespace {

using isa_test::Bytes;
using isa_test::Encode;
using isa_test::WordBytes;
using F = CUInstruction;

struct Regs {
  unsigned rsb, rss, tag, kind;
  unsigned a_rsb, a_tag, b_rsb, b_tag, clo_rsb, clo_tag, chi_rsb, chi_tag;
};

std::unique_ptr<CUInstruction> Make(bool v20, const Regs& r) {
  if (v20) {
    return std::make_unique<CUInstruction_20>(r.rsb, r.rss, r.tag, r.kind, r.a_rsb, 255, r.a_tag,
                                              r.b_rsb, 255, r.b_tag, r.clo_rsb, 255, r.clo_tag,
                                              r.chi_rsb, 255, r.chi_tag);
  }
  return std::make_unique<CUInstruction>(r.rsb, r.rss, r.tag, r.kind, r.a_rsb, 255, r.a_tag,
                                         r.b_rsb, 255, r.b_tag, r.clo_rsb, 255, r.clo_tag,
                                         r.chi_rsb, 255, r.chi_tag);
}

using Fields = std::vector<std::pair<F::Field, unsigned>>;

// mult8 R7.1.0 reading A from R0.2 and B from R1.3.
constexpr Regs kMult8{7, 0, 1, 4, 0, 2, 1, 3, 255, 255, 255, 255};
// nopc R7.3.2 on A from R0.2.
constexpr Regs kNopc{7, 2, 3, 20, 0, 2, 255, 255, 255, 255, 255, 255};

TEST(CUInstructionTest, WorkedEncodingsAndLines) {
  const Fields signs = {{F::rnd_mode, 1}, {F::op_a_sgnd_en, 1}, {F::op_b_sgnd_en, 1}};
  const char* mult8_line =
      "mult8 R7.1.0, R0.2, R1.3, rnd_mode = 0x1, op_a_sgnd_en = 0x1, op_b_sgnd_en = 0x1, "
      "ns = 0x1;\n";
  Fields rounded = signs;
  rounded.push_back({F::rnd_val, 5});
  const char* rounded_line =
      "mult8 R7.1.0, R0.2, R1.3, 0x5, rnd_mode = 0x1, op_a_sgnd_en = 0x1, op_b_sgnd_en = 0x1, "
      "ns = 0x1;\n";
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    Fields fields;
    unsigned ns;
    const char* word;
    const char* line;
  } cases[] = {
      {"mult8, 1.1", false, kMult8, signs, 1, "0x13800041235D00FFFFFFFF80000007A9", mult8_line},
      {"mult8, 2.0", true, kMult8, signs, 1, "0x27000008246BA0FFFFFFFF80000007A9", mult8_line},
      {"mult8 with rnd_val, 1.1", false, kMult8, rounded, 1, "0x13800055235D00FFFFFFFF80000007A9",
       rounded_line},
      {"mult8 with rnd_val, 2.0", true, kMult8, rounded, 1, "0x2700000AA46BA0FFFFFFFF80000007A9",
       rounded_line},
      {"nopc, 1.1", false, kNopc, {}, 0, "0x13880003DC0150FFFFFFFF80000007B8", ""},
      {"nopc, 2.0", true, kNopc, {}, 0, "0x270800007F802CFFFFFFFF80000007B8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cu = Make(c.v20, c.regs);
    isa_test::SetFields(*cu, c.fields);
    cu->SetNs(static_cast<int>(c.ns));
    const auto encoded = Encode(*cu);
    EXPECT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.hex, WordBytes(c.word));
    EXPECT_EQ(cu->PrintACS(), c.line);
  }
  auto cu = Make(false, kMult8);
  isa_test::SetFields(*cu, signs);
  cu->SetNs(1);
  EXPECT_EQ(Encode(*cu).hex.substr(0, 47), "a9 07 00 00 80 ff ff ff ff 00 5d 23 41 00 80 13");
}

TEST(CUInstructionTest, FieldTablesOfBothVersions) {
  // field, code, width and first bit on 1.1, on 2.0 (width 0: not in that
  // version); rnd_val alone is in text mode. The operand-C halves keep their
  // 1.1 definitions on 2.0.
  const std::vector<isa_test::OneWordRow> rows = {
      {F::reserved, 6, 9, 105, 12, 102},     {F::rnd_val, 31, 4, 98, 4, 95},
      {F::save_op_b, 32, 1, 104, 1, 101},    {F::reuse_op_b, 33, 1, 103, 1, 100},
      {F::rnd_mode, 7, 1, 102, 1, 99},       {F::rss_tag, 18, 2, 96, 2, 93},
      {F::opcode, 19, 6, 90, 6, 87},         {F::op_a_vld, 34, 1, 89, 1, 86},
      {F::op_a_tag, 20, 2, 87, 2, 84},       {F::op_a_sgnd_en, 35, 1, 86, 1, 83},
      {F::op_a_ofst_en, 36, 1, 85, 1, 82},   {F::op_b_vld, 21, 1, 84, 1, 81},
      {F::op_b_tag, 22, 2, 82, 2, 79},       {F::op_b_eq_a, 37, 1, 81, 1, 78},
      {F::op_b_sgnd_en, 38, 1, 80, 1, 77},   {F::op_b_ofst_en, 39, 1, 79, 1, 76},
      {F::op_clo_vld, 40, 1, 78, 1, 78},     {F::op_chi_vld, 41, 1, 77, 1, 77},
      {F::op_clo_tag, 42, 2, 75, 2, 75},     {F::op_chi_tag, 43, 2, 73, 2, 73},
      {F::op_c_intlv, 44, 1, 72, 1, 72},     {F::op_ctrl_vld, 24, 1, 71, 1, 71},
      {F::op_ctrl_mask, 25, 32, 39, 32, 39}, {F::op_ctrl_code, 26, 32, 7, 32, 7},
      {F::op_ctrl_neg, 27, 1, 6, 1, 6},      {F::dm_rss_vld, 28, 1, 5, 1, 5},
      {F::dm_rss_tag, 29, 2, 3, 2, 3},       {F::ns, 30, 3, 0, 3, 0},
      {F::op_c_vld, 90, 0, 0, 1, 75},        {F::op_c_tag, 91, 0, 0, 2, 73},
      {F::acc_wr_mode, 92, 0, 0, 1, 72},
  };
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    isa_test::ExpectFieldTable(*Make(v20, kMult8),
                               isa_test::OneWordDefs(rows, v20, F::rnd_val));
  }
}

// Each case sets fields on a base instruction and names the bits in which
// the word then differs from the base's.
TEST(CUInstructionTest, FieldsMoveTheirBitsOnly) {
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    Fields fields;
    std::vector<int> bits;
  } cases[] = {
      {"rnd_val 5, 1.1", false, kMult8, {{F::rnd_val, 5}}, {98, 100}},
      {"rnd_val 5, 2.0", true, kMult8, {{F::rnd_val, 5}}, {95, 97}},
      {"op_b_eq_a in the operation word, 1.1", false, kMult8, {{F::op_b_eq_a, 1}}, {81}},
      {"op_b_eq_a in the operation word, 2.0", true, kMult8, {{F::op_b_eq_a, 1}}, {78}},
      {"op_b_eq_a in the nopc word, 1.1", false, kNopc, {{F::op_b_eq_a, 1}}, {}},
      {"op_b_eq_a in the nopc word, 2.0", true, kNopc, {{F::op_b_eq_a, 1}}, {}},
      {"reuse_op_b, 1.1", false, kMult8, {{F::reuse_op_b, 1}}, {103}},
      {"reuse_op_b, 2.0", true, kMult8, {{F::reuse_op_b, 1}}, {100}},
      {"op_b_sgnd_en set to 0 clears its bit, 1.1", false, kMult8, {{F::op_b_sgnd_en, 0}}, {80}},
      {"op_b_sgnd_en set to 0 clears its bit, 2.0", true, kMult8, {{F::op_b_sgnd_en, 0}}, {77}},
      {"op_b_sgnd_en set to 1 is the unset value", false, kMult8, {{F::op_b_sgnd_en, 1}}, {}},
      {"zero predicate values are the defaults", false, kMult8,
       {{F::op_ctrl_code, 0}, {F::op_ctrl_mask, 0}, {F::op_ctrl_vld, 0}}, {}},
      {"op_ctrl_vld 1 is the default as well", true, kMult8, {{F::op_ctrl_vld, 1}}, {}},
      {"op_ctrl_code 1 replaces 0xF", false, kMult8, {{F::op_ctrl_code, 1}}, {8, 9, 10}},
      {"reserved only reaches the listing, 1.1", false, kMult8, {{F::reserved, 511}}, {}},
      {"reserved only reaches the listing, 2.0", true, kMult8, {{F::reserved, 4095}}, {}},
      {"listing-only fields", false, kMult8,
       {{F::opcode, 63}, {F::rss_tag, 3}, {F::op_a_vld, 0}, {F::op_a_tag, 3}, {F::op_b_vld, 0},
        {F::op_b_tag, 0}, {F::dm_rss_vld, 0}, {F::dm_rss_tag, 3}, {F::ns, 7}},
       {}},
      {"the operand-C halves are not in a 2.0 word", true, kMult8,
       {{F::op_clo_vld, 1}, {F::op_chi_vld, 1}, {F::op_clo_tag, 3}, {F::op_chi_tag, 3},
        {F::op_c_intlv, 1}, {F::op_c_vld, 1}, {F::op_c_tag, 3}},
       {}},
      {"acc_wr_mode, 2.0", true, kMult8, {{F::acc_wr_mode, 1}}, {72}},
      {"op_c_intlv, 1.1", false, kMult8, {{F::op_c_intlv, 1}}, {72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isa_test::ChangedBits([&] { return Make(c.v20, c.regs); }, c.fields), c.bits);
  }
}

TEST(CUInstructionTest, OperandPresenceFollowsTheRsb) {
  struct Case {
    const char* name;
    bool v20;
    Regs regs;
    const char* line;
    std::vector<int> zero_bits;  // bits the word must leave clear
    std::vector<int> one_bits;
  } cases[] = {
      {"absent B with tag 3, 1.1", false, {7, 0, 1, 4, 0, 2, 255, 3, 255, 255, 255, 255},
       "mult8 R7.1.0, R0.2, ns = 0x1;\n", {82, 83, 84}, {89}},
      {"absent B with tag 3, 2.0", true, {7, 0, 1, 4, 0, 2, 255, 3, 255, 255, 255, 255},
       "mult8 R7.1.0, R0.2, ns = 0x1;\n", {79, 80, 81}, {86}},
      {"A with RSB 255 is still present", false, {7, 0, 1, 4, 255, 1, 255, 255, 255, 255, 255, 255},
       "mult8 R7.1.0, R255.1, ns = 0x1;\n", {88}, {87, 89}},
      {"both C halves, 1.1", false, {7, 0, 1, 14, 0, 2, 1, 3, 2, 1, 3, 2},
       "meac8 R7.1.0, R0.2, R1.3, R2.1, R3.2, ns = 0x1;\n", {73, 76}, {74, 75, 77, 78}},
      {"operand C and a C-high that only prints, 2.0", true, {7, 0, 1, 14, 0, 2, 1, 3, 2, 1, 3, 2},
       "meac8 R7.1.0, R0.2, R1.3, R2.1, R3.2, ns = 0x1;\n", {74}, {73, 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cu = Make(c.v20, c.regs);
    cu->SetNs(1);
    const std::string bytes = Bytes(*cu);
    for (int b : c.zero_bits) EXPECT_EQ(isa_test::BitsAt(bytes, b, 1), 0u) << b;
    for (int b : c.one_bits) EXPECT_EQ(isa_test::BitsAt(bytes, b, 1), 1u) << b;
    EXPECT_EQ(cu->PrintACS(), c.line);
  }
}

TEST(CUInstructionTest, ListingHeadsAndNs) {
  struct Case {
    unsigned rss, tag, ns;
    const char* line;
  } cases[] = {
      {255, 255, 1, "mult8 R7, R0.2, R1.3, ns = 0x1;\n"},
      {1, 1, 1, "mult8 R7.1, R0.2, R1.3, ns = 0x1;\n"},
      {2, 3, 5, "mult8 R7.3.2, R0.2, R1.3, ns = 0x5;\n"},
      {2, 3, 0, ""},
      {2, 3, 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto cu = Make(false, {7, c.rss, c.tag, 4, 0, 2, 1, 3, 255, 255, 255, 255});
    cu->SetNs(static_cast<int>(c.ns));
    EXPECT_EQ(cu->PrintACS(), c.line);
    EXPECT_EQ(cu->field(F::ns).is_set(), c.ns >= 1 && c.ns <= 7);
  }
  auto cu = Make(false, kMult8);
  ASSERT_TRUE(cu->SetRndVal(5));
  ASSERT_TRUE(cu->SetRndMode(1));
  EXPECT_EQ(cu->PrintACS(), "mult8 R7.1.0, R0.2, R1.3, 0x5, rnd_mode = 0x1;\n");
}

TEST(CUInstructionTest, ReservedLimitsPerVersion) {
  auto v11 = Make(false, kMult8);
  auto v20 = Make(true, kMult8);
  EXPECT_TRUE(v11->SetReserved(511));
  EXPECT_FALSE(v11->SetReserved(512));
  EXPECT_EQ(v11->field(F::reserved).value(), 511u);
  EXPECT_TRUE(v20->SetReserved(4095));
  EXPECT_FALSE(v20->SetReserved(4096));
  EXPECT_FALSE(v11->SetRndVal(16));
}

TEST(CUInstructionTest, KindWithoutAnEncoderWritesNothing) {
  for (bool v20 : {false, true}) {
    for (unsigned kind : {22u, 23u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(kind);
      auto cu = Make(v20, {7, 0, 1, kind, 0, 2, 1, 3, 255, 255, 255, 255});
      cu->SetNs(1);
      std::ostringstream out;
      EXPECT_EQ(cu->GenerateACO(out), -9);
      EXPECT_TRUE(out.str().empty());
      EXPECT_EQ(cu->PrintACS(), "");
    }
  }
}

TEST(CUInstructionTest, EitherWordOnRequest) {
  auto cu = Make(false, kNopc);
  std::ostringstream op, nopc, generated;
  EXPECT_EQ(cu->GetCUOpCodingBits(op), 0);
  EXPECT_EQ(cu->GetCUNopcCodingBits(nopc), 0);
  EXPECT_EQ(cu->GenerateACO(generated), 0);
  EXPECT_EQ(generated.str(), nopc.str());
  EXPECT_NE(op.str(), nopc.str());
  // The operation word of a nopc carries operand A in the A places.
  EXPECT_EQ(isa_test::BitsAt(op.str(), 87, 3), 0x6u);
}

TEST(CUInstructionTest, MultipleRsbSourcesFlagIsOnlyStored) {
  auto cu = Make(false, kMult8);
  const std::string before = Bytes(*cu);
  cu->SetModeMultipleRSBSources(true);
  EXPECT_TRUE(cu->multiple_rsb_sources());
  cu->SetImmediateValuesAsMandatory();
  EXPECT_EQ(Bytes(*cu), before);
  EXPECT_EQ(cu->PrintACS(), "");
}

}  // namespace
