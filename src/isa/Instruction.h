#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "isa/CALBitfield.h"
#include "isa/InstructionLayout.h"
#include "graph/ozm_nn_export.h"

// Base of every compute-array instruction. The members below are read and
// written directly by the compute-array section; the fields, their limits
// and their places in the words come from the family's layout table.
class OZM_NN_EXPORT Instruction {
 public:
  static constexpr uint32_t kNone = 255;  // an RSB or tag of 255 means none

  struct Operand {
    uint32_t RSB;
    uint32_t RSS;
    uint32_t tag;
  };

  virtual ~Instruction();

  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;

  // Appends the instruction's 128-bit words; 0, -6 when the packer is full,
  // -9 for a kind outside the family's tables (nothing written).
  virtual int GenerateACO(std::ostream& out);
  // The instruction's listing line, or the empty string when no field item
  // prints (or the kind lies outside the family's tables). Fixes the texts of
  // the fields it prints and may store Ns in the `ns` field.
  virtual std::string PrintACS();

  std::string GetInstructionRSB() const;
  std::string GetInstructionRSS() const;  // empty when the RSS equals the tag
  std::string GetInstructionTag() const;  // empty when the tag is 255
  void SetNs(int n);

  size_t field_count() const { return fields_.size(); }
  CALBitfield& field_at(size_t index) { return fields_[index]; }
  const CALBitfield& field_at(size_t index) const { return fields_[index]; }
  const InstructionLayout& layout() const { return *layout_; }

  uint32_t RSB;
  uint32_t RSS;
  uint32_t tag;
  uint32_t Ns;
  uint32_t kind;
  // A, then B, C-low and C-high as the family uses them; unused ones are 255.
  std::array<Operand, 4> operands;

 protected:
  Instruction(const InstructionLayout& layout, uint32_t rsb, uint32_t rss, uint32_t tag,
              uint32_t kind);

  // Packs and writes the words; the alternate form takes the layout's
  // alternate items in place of the rows' own. -9 when the kind has no opcode
  // entry in a family that has opcodes.
  int Encode(std::ostream& out, bool alternate) const;
  bool SetField(size_t index, unsigned int v) { return fields_[index].SetFieldValue(v); }

 private:
  uint32_t WordValue(const FieldRow& row, const WordItem& item) const;
  bool KindHasMnemonic() const { return kind < layout_->mnemonic_count; }

  const InstructionLayout* layout_;
  std::vector<CALBitfield> fields_;
};
