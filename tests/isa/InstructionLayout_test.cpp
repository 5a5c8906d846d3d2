#include "isa/InstructionLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "isa/CUInstruction.h"
#include "isa/CUInstruction_20.h"
#include "isa/DMIBInstruction.h"
#include "isa/DMIBInstruction_20.h"
#include "isa/FieldcodeDefines.h"
#include "isa/Instruction.h"
#include "isa/LoadInstruction.h"
#include "isa/LoadInstruction_20.h"
#include "isa/NLInstruction.h"
#include "isa/NLInstruction_20.h"
#include "isa/SIGInstruction.h"
#include "isa/SIGInstruction_20.h"
#include "isa/StoreInstruction.h"
#include "isa/StoreInstruction_20.h"

namespace {

struct Family {
  const char* name;
  std::function<std::unique_ptr<Instruction>()> make;
};

std::vector<Family> Families() {
  return {
      {"LoadInstruction", [] { return std::make_unique<LoadInstruction>(4, 0, 0, 0, 0, 0, 0); }},
      {"LoadInstruction_20",
       [] { return std::make_unique<LoadInstruction_20>(4, 0, 0, 0, 0, 0, 0); }},
      {"CUInstruction",
       [] { return std::make_unique<CUInstruction>(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"CUInstruction_20",
       [] {
         return std::make_unique<CUInstruction_20>(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
       }},
      {"NLInstruction", [] { return std::make_unique<NLInstruction>(8, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"NLInstruction_20",
       [] { return std::make_unique<NLInstruction_20>(8, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"SIGInstruction", [] { return std::make_unique<SIGInstruction>(0, 0, 0); }},
      {"SIGInstruction_20", [] { return std::make_unique<SIGInstruction_20>(0, 0, 0); }},
      {"StoreInstruction",
       [] { return std::make_unique<StoreInstruction>(9, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"StoreInstruction_20",
       [] { return std::make_unique<StoreInstruction_20>(9, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"DMIBInstruction", [] { return std::make_unique<DMIBInstruction>(10, 0, 0, 0, 0, 0, 0); }},
      {"DMIBInstruction_20",
       [] { return std::make_unique<DMIBInstruction_20>(10, 0, 0, 0, 0, 0, 0); }},
  };
}

bool UsesOperand(WordSource s) {
  return s == WordSource::operand_tag || s == WordSource::operand_tag_by_rsb ||
         s == WordSource::operand_vld_by_rsb || s == WordSource::operand_tag_by_tag ||
         s == WordSource::operand_vld_by_tag;
}

// What a row or an alternate item reads must exist.
void ExpectItemReadable(const InstructionLayout& layout, const FieldRow& row, const WordItem& item) {
  if (UsesOperand(item.source)) {
    EXPECT_LT(item.arg, 4u);
  }
  if (item.source == WordSource::opcode) {
    EXPECT_NE(layout.opcodes, nullptr);
    EXPECT_GE(layout.opcode_count, layout.mnemonic_count);
  }
  if (item.source == WordSource::value || item.source == WordSource::value_or ||
      item.source == WordSource::one_unless_set_zero) {
    EXPECT_NE(row.field, FieldRow::kNoField);
  }
}

// Every bit of every payload is carried by at most one row; the rest is zero.
// A row that runs past the payload continues at bit 0 of the next word.
TEST(InstructionLayoutTest, RowsDoNotOverlapAndStayInsideThePayload) {
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    const auto instruction = family.make();
    const InstructionLayout& layout = instruction->layout();
    std::vector<std::string> owner(layout.words * kPayloadBits);
    for (size_t i = 0; i < layout.row_count; ++i) {
      const FieldRow& row = layout.rows[i];
      const std::string name = row.code < 95 ? field_name[row.code] : "?";
      SCOPED_TRACE(name);
      ASSERT_LT(row.code, 95u);
      if (row.item.source == WordSource::none) continue;
      ASSERT_LE(row.width, 32u);
      ASSERT_LT(row.word, layout.words);
      ASSERT_LT(row.bit, kPayloadBits);
      ExpectItemReadable(layout, row, row.item);
      for (size_t a = 0; a < layout.alternate_count; ++a) {
        if (layout.alternates[a].field == row.field) {
          ExpectItemReadable(layout, row, layout.alternates[a].item);
        }
      }
      const uint32_t first = row.word * kPayloadBits + row.bit;
      ASSERT_LE(first + row.width, layout.words * kPayloadBits);
      for (uint32_t b = first; b < first + row.width; ++b) {
        EXPECT_TRUE(owner[b].empty()) << "bit " << b << " also carries " << owner[b];
        owner[b] = name;
      }
    }
  }
}

TEST(InstructionLayoutTest, EachFieldIsDescribedOnce) {
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    const auto instruction = family.make();
    const InstructionLayout& layout = instruction->layout();
    std::vector<int> seen(layout.field_count, 0);
    for (size_t i = 0; i < layout.row_count; ++i) {
      const FieldRow& row = layout.rows[i];
      if (row.field == FieldRow::kNoField) continue;
      ASSERT_LT(row.field, layout.field_count);
      ++seen[row.field];
      if (row.show == ListingItem::loop) {
        ASSERT_LT(row.pair, layout.field_count);
      }
      const CALBitfield& f = instruction->field_at(row.field);
      EXPECT_EQ(f.code(), row.code);
      EXPECT_EQ(f.width(), row.width);
      EXPECT_EQ(f.positions().size(), layout.words);
    }
    for (size_t f = 0; f < seen.size(); ++f) EXPECT_LE(seen[f], 1) << "field " << f;
  }
}

}  // namespace
