#include "isa/LoadInstruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "isa/LoadInstruction_20.h"
#include "isa_test_util.h"

namespace {

using isa_test::Encode;
using F = LoadInstruction;

constexpr const char kMandatoryError[] = "\nError:: Not Configured mandatory values\n";

struct Regs {
  unsigned rsb, rss, tag, kind, a_rsb, a_rss, a_tag;
};

std::unique_ptr<LoadInstruction> Make(bool v20, const Regs& r) {
  if (v20) {
    return std::make_unique<LoadInstruction_20>(r.rsb, r.rss, r.tag, r.kind, r.a_rsb, r.a_rss,
                                                r.a_tag);
  }
  return std::make_unique<LoadInstruction>(r.rsb, r.rss, r.tag, r.kind, r.a_rsb, r.a_rss, r.a_tag);
}

struct Case {
  const char* name;
  bool v20;
  Regs regs;
  std::vector<std::pair<F::Field, unsigned>> fields;
  unsigned ns;
  const char* bytes;
  const char* line;  // not checked when null
};

TEST(LoadInstructionTest, WorkedEncodingsAndLines) {
  const Case cases[] = {
      {"ldwide with sync_en, 1.1", false, {4, 2, 3, 0, 0, 255, 2}, {{F::sync_en, 1}}, 0,
       "b9 07 00 00 80 ff ff ff ff 08 2c 00 00 00 08 12", "ldwide R4.3.2, R0.2, sync_en = 0x1;\n"},
      {"ldwide with sync_en, 2.0", true, {4, 2, 3, 0, 0, 255, 2}, {{F::sync_en, 1}}, 0,
       "b9 07 00 00 80 ff ff ff ff 08 1c 00 00 00 08 24", "ldwide R4.3.2, R0.2, sync_en = 0x1;\n"},
      {"ldsrpt16 with predicate, offset and hold, 1.1", false, {5, 1, 0, 8, 0, 255, 1},
       {{F::op_imm, 2}, {F::op_a_offset, 0x100}, {F::op_ctrl_code, 5}, {F::op_ctrl_mask, 7},
        {F::op_ctrl_neg, 1}, {F::op_a_hold, 1}},
       0, "e1 02 00 00 80 03 00 00 80 76 10 40 00 00 84 12", nullptr},
      {"ldmcastq with predicate, offset and kmean_en, 2.0", true, {5, 1, 0, 12, 0, 255, 1},
       {{F::op_imm, 2}, {F::op_a_offset, 0x100}, {F::op_ctrl_code, 5}, {F::op_ctrl_mask, 7},
        {F::op_ctrl_neg, 1}, {F::kmean_en, 1}},
       0, "e1 02 00 00 80 03 00 00 80 e6 00 20 80 00 04 25", nullptr},
      {"text-mode op_imm alone", false, {4, 2, 3, 8, 0, 255, 2}, {{F::op_imm, 2}}, 0, nullptr,
       "ldsrpt16 R4.3.2, R0.2, 0x2;\n"},
      {"fresh instruction: Ns 1, code 0xF, mask all ones, no line", false, {4, 0, 0, 0, 0, 255, 0},
       {}, 0, "a1 07 00 00 80 ff ff ff ff 00 00 00 00 00 00 12", ""},
      {"Ns alone prints the ns item", false, {4, 2, 3, 0, 0, 255, 2}, {}, 5, nullptr,
       "ldwide R4.3.2, R0.2, ns = 0x5;\n"},
      {"Ns above the ns field's limit prints nothing", false, {4, 2, 3, 0, 0, 255, 2}, {}, 8,
       nullptr, ""},
      {"2.0 prints kmean_en after reserved and leaves zero_insert and op_a_hold out", true,
       {6, 1, 1, 10, 2, 255, 0},
       {{F::reserved, 3}, {F::kmean_en, 1}, {F::zero_insert, 1}, {F::op_a_hold, 1},
        {F::op_a_offset, 4}},
       0, nullptr, "ld1024 R6.1, R2.0, reserved = 0x3, kmean_en = 0x1, op_a_offset = 0x4;\n"},
      {"tag 255 has no tag part", false, {4, 2, 255, 0, 0, 255, 3}, {{F::sync_en, 1}}, 0, nullptr,
       "ldwide R4.2, R0.3, sync_en = 0x1;\n"},
      {"tag equal to the RSS has no RSS part", false, {4, 2, 2, 0, 0, 255, 3}, {{F::sync_en, 1}}, 0,
       nullptr, "ldwide R4.2, R0.3, sync_en = 0x1;\n"},
      {"neither tag nor RSS", false, {4, 255, 255, 0, 0, 255, 3}, {{F::sync_en, 1}}, 0, nullptr,
       "ldwide R4, R0.3, sync_en = 0x1;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto load = Make(c.v20, c.regs);
    isa_test::SetFields(*load, c.fields);
    load->SetNs(static_cast<int>(c.ns));
    if (c.bytes) {
      const auto encoded = Encode(*load);
      EXPECT_EQ(encoded.status, 0);
      EXPECT_EQ(encoded.hex, c.bytes);
    }
    if (c.line) {
      EXPECT_EQ(load->PrintACS(), c.line);
    }
  }
}

TEST(LoadInstructionTest, FieldTablesOfBothVersions) {
  // field, code, width and first bit on 1.1, on 2.0; op_imm alone is in text
  // mode. zero_insert and op_a_hold keep their 1.1 definitions on 2.0.
  const std::vector<isa_test::OneWordRow> rows = {
      {F::op_imm, 49, 2, 72, 2, 72},          {F::reserved, 6, 8, 106, 10, 104},
      {F::zero_insert, 50, 1, 105, 1, 105},   {F::op_a_offset, 51, 19, 86, 18, 85},
      {F::sync_en, 53, 1, 85, 1, 84},         {F::op_a_hold, 52, 1, 84, 1, 84},
      {F::rss_tag, 18, 2, 82, 2, 82},         {F::opcode, 19, 6, 76, 6, 76},
      {F::op_a_tag, 20, 2, 74, 2, 74},        {F::rss_vld, 45, 1, 71, 1, 71},
      {F::op_ctrl_mask, 25, 32, 39, 32, 39},  {F::op_ctrl_code, 26, 32, 7, 32, 7},
      {F::op_ctrl_neg, 27, 1, 6, 1, 6},       {F::dm_rss_vld, 28, 1, 5, 1, 5},
      {F::dm_rss_tag, 29, 2, 3, 2, 3},        {F::ns, 30, 3, 0, 3, 0},
      {F::kmean_en, 93, 0, 0, 1, 103},
  };
  for (bool v20 : {false, true}) {
    SCOPED_TRACE(v20 ? "2.0" : "1.1");
    isa_test::ExpectFieldTable(*Make(v20, {4, 0, 0, 0, 0, 255, 0}),
                               isa_test::OneWordDefs(rows, v20, F::op_imm));
  }
}

TEST(LoadInstructionTest, FieldsTheWordDoesNotCarry) {
  // Each field set to its largest value; the word keeps the members, the
  // kind's opcode and the constants.
  const std::vector<F::Field> listing_only = {F::opcode, F::rss_tag,    F::op_a_tag, F::rss_vld,
                                              F::dm_rss_vld, F::dm_rss_tag, F::ns, F::reserved};
  struct {
    const char* name;
    bool v20;
    std::vector<F::Field> fields;
    bool listed;
  } cases[] = {
      {"listing-only fields, 1.1", false, listing_only, true},
      {"listing-only fields, 2.0", true, listing_only, true},
      {"zero_insert and op_a_hold, 2.0", true, {F::zero_insert, F::op_a_hold}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plain = Make(c.v20, {4, 2, 3, 0, 0, 255, 2});
    auto set = Make(c.v20, {4, 2, 3, 0, 0, 255, 2});
    for (F::Field f : c.fields) ASSERT_TRUE(set->field(f).SetFieldValue(set->field(f).max_value()));
    EXPECT_EQ(Encode(*set).hex, Encode(*plain).hex);
    EXPECT_EQ(set->PrintACS().empty(), !c.listed);
  }
}

TEST(LoadInstructionTest, OffsetLimitsPerVersion) {
  auto v11 = Make(false, {4, 0, 0, 0, 0, 255, 0});
  auto v20 = Make(true, {4, 0, 0, 0, 0, 255, 0});
  EXPECT_TRUE(v11->SetOpAOffset(0x7FFFF));
  EXPECT_FALSE(v11->SetOpAOffset(0x80000));
  EXPECT_FALSE(v20->SetOpAOffset(0x40000));
  EXPECT_FALSE(v20->field(F::op_a_offset).is_set());
  EXPECT_TRUE(v20->SetOpAOffset(0x3FFFF));
  EXPECT_FALSE(v11->SetOpImm(4));
  EXPECT_FALSE(v11->SetDmSuccMax(8));
}

TEST(LoadInstructionTest, MandatoryImmediateReportsItsAbsence) {
  auto load = Make(false, {4, 2, 3, 8, 0, 255, 2});
  load->SetImmediateValuesAsMandatory();
  EXPECT_EQ(load->PrintACS(), std::string("ldsrpt16 R4.3.2, R0.2") + kMandatoryError + ";\n");
}

TEST(LoadInstructionTest, KindOutsideTheTablesIsRefused) {
  struct {
    bool v20;
    unsigned kind;
  } cases[] = {{false, 9}, {true, 13}, {false, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto load = Make(c.v20, {4, 0, 0, c.kind, 0, 255, 0});
    ASSERT_TRUE(load->SetSyncEn(1));
    std::ostringstream out;
    EXPECT_EQ(load->GenerateACO(out), -9);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(load->PrintACS(), "");
  }
  auto v20 = Make(true, {4, 0, 0, 9, 0, 255, 0});
  EXPECT_EQ(Encode(*v20).status, 0);  // ldmcastd exists on 2.0
}

TEST(LoadInstructionTest, OutOfRangeTagsCannotReachTheHeader) {
  // Tags are two bits; a 255 that reached the word must stay inside its bits.
  auto load = Make(false, {4, 2, 255, 0, 0, 255, 255});
  std::ostringstream out;
  ASSERT_EQ(load->GenerateACO(out), 0);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(isa_test::Hex(bytes.substr(12)), "00 00 08 12");
}

}  // namespace
