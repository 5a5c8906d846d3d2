#include "isa/Instruction.h"

#include <algorithm>
#include <ostream>

#include "isa/CodingBit.h"

namespace {

constexpr uint32_t LowMask(uint32_t nbits) {
  return nbits >= 32 ? 0xFFFFFFFFu : (1u << nbits) - 1u;
}

// Zero stretches are pushed one word piece at a time.
int PushZeros(CodingBit& bits, uint32_t count) {
  int status = 0;
  while (count > 0) {
    const uint32_t piece = std::min<uint32_t>(count, 32);
    const int r = bits.PushBits(0, static_cast<int>(piece));
    if (status == 0) status = r;
    count -= piece;
  }
  return status;
}

std::vector<int> Positions(const InstructionLayout& layout, const FieldRow& row) {
  std::vector<int> positions(layout.words, layout.absent_position);
  if (row.word < layout.words) positions[row.word] = row.bit;
  // A field that runs past the payload continues at bit 0 of the next word.
  if (row.bit + row.width > kPayloadBits && row.word + 1u < layout.words) {
    positions[row.word + 1u] = 0;
  }
  return positions;
}

}  // namespace

Instruction::Instruction(const InstructionLayout& layout, uint32_t rsb, uint32_t rss,
                         uint32_t tag_, uint32_t kind_)
    : RSB(rsb),
      RSS(rss),
      tag(tag_),
      Ns(0),
      kind(kind_),
      operands{{{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone},
                {kNone, kNone, kNone}}},
      layout_(&layout),
      fields_(layout.field_count, CALBitfield(0, 0, false, {}, false)) {
  for (size_t i = 0; i < layout.row_count; ++i) {
    const FieldRow& row = layout.rows[i];
    if (row.field == FieldRow::kNoField) continue;
    fields_[row.field] =
        CALBitfield(row.code, row.width, row.mandatory, Positions(layout, row), row.text_mode);
  }
}

Instruction::~Instruction() = default;

int Instruction::GenerateACO(std::ostream& out) {
  if (!KindHasMnemonic()) return -9;
  return Encode(out, false);
}

std::string Instruction::GetInstructionRSB() const { return std::to_string(RSB); }

std::string Instruction::GetInstructionRSS() const {
  return RSS == tag ? std::string() : std::to_string(RSS);
}

std::string Instruction::GetInstructionTag() const {
  return tag == kNone ? std::string() : std::to_string(tag);
}

void Instruction::SetNs(int n) { Ns = static_cast<uint32_t>(n); }

uint32_t Instruction::WordValue(const FieldRow& row, const WordItem& item) const {
  const CALBitfield* f = row.field == FieldRow::kNoField ? nullptr : &fields_[row.field];
  const uint32_t value = f ? f->value() : 0;
  switch (item.source) {
    case WordSource::none:
      return 0;
    case WordSource::value:
      return value;
    case WordSource::value_or:
      return value != 0 ? value : item.arg;
    case WordSource::one_unless_set_zero:
      return f && f->is_set() && value == 0 ? 0 : 1;
    case WordSource::constant:
      return item.arg;
    case WordSource::ns:
      return Ns;
    case WordSource::ns_or_one:
      return Ns != 0 ? Ns : 1;
    case WordSource::tag:
      return tag;
    case WordSource::operand_tag:
      return operands[item.arg].tag;
    case WordSource::operand_tag_by_rsb:
      return operands[item.arg].RSB != kNone ? operands[item.arg].tag : 0;
    case WordSource::operand_vld_by_rsb:
      return operands[item.arg].RSB != kNone ? 1 : 0;
    case WordSource::operand_tag_by_tag:
      return operands[item.arg].tag != kNone ? operands[item.arg].tag : 0;
    case WordSource::operand_vld_by_tag:
      return operands[item.arg].tag != kNone ? 1 : 0;
    case WordSource::opcode:
      return layout_->opcodes[kind];
  }
  return 0;
}

int Instruction::Encode(std::ostream& out, bool alternate) const {
  const InstructionLayout& layout = *layout_;
  if (layout.opcodes != nullptr && kind >= layout.opcode_count) return -9;

  CodingBit bits;
  int status = 0;
  auto push = [&](uint32_t value, uint32_t nbits) {
    const int r = bits.PushBits(value, static_cast<int>(nbits));
    if (status == 0) status = r;
  };
  auto item_of = [&](const FieldRow& row) {
    if (alternate) {
      for (size_t i = 0; i < layout.alternate_count; ++i) {
        if (layout.alternates[i].field == row.field) return layout.alternates[i].item;
      }
    }
    return row.item;
  };

  std::vector<const FieldRow*> placed;
  placed.reserve(layout.row_count);
  uint32_t carry_value = 0;
  uint32_t carry_bits = 0;
  for (uint32_t w = 0; w < layout.words; ++w) {
    placed.clear();
    for (size_t i = 0; i < layout.row_count; ++i) {
      const FieldRow& row = layout.rows[i];
      if (row.word == w && row.item.source != WordSource::none) placed.push_back(&row);
    }
    std::sort(placed.begin(), placed.end(),
              [](const FieldRow* a, const FieldRow* b) { return a->bit < b->bit; });

    uint32_t pos = 0;
    if (carry_bits != 0) {
      push(carry_value, carry_bits);
      pos = carry_bits;
      carry_bits = 0;
    }
    for (const FieldRow* row : placed) {
      if (row->bit > pos) {
        const int r = PushZeros(bits, row->bit - pos);
        if (status == 0) status = r;
      }
      const uint32_t value = WordValue(*row, item_of(*row));
      const uint32_t end = row->bit + row->width;
      if (end > kPayloadBits) {
        // The field continues in the next word: each piece is cut to its own
        // width so neither reaches the header.
        const uint32_t low = kPayloadBits - row->bit;
        push(value & LowMask(low), low);
        carry_value = value >> low;
        carry_bits = row->width - low;
        pos = kPayloadBits;
      } else {
        push(value, row->width);
        pos = end;
      }
    }
    if (pos < kPayloadBits) {
      const int r = PushZeros(bits, kPayloadBits - pos);
      if (status == 0) status = r;
    }
    const uint32_t unit = layout.unit == kUnitFromRsb ? RSB : layout.unit;
    push(RSS + 8 * w, layout.header.rss_bits);
    push(unit, layout.header.unit_bits);
    push(1, layout.header.one_bits);
  }
  bits.GetCodingBits(out);
  return status;
}

std::string Instruction::PrintACS() {
  const InstructionLayout& layout = *layout_;
  if (!KindHasMnemonic()) return std::string();

  std::string items;
  int loop = 0;
  for (size_t i = 0; i < layout.row_count; ++i) {
    const FieldRow& row = layout.rows[i];
    if (row.field == FieldRow::kNoField) continue;
    CALBitfield& f = fields_[row.field];
    switch (row.show) {
      case ListingItem::hidden:
        break;
      case ListingItem::field:
        items += f.PrintACS();
        break;
      case ListingItem::ns:
        if (Ns != 0) f.SetFieldValue(Ns);
        items += f.PrintACS();
        break;
      case ListingItem::loop:
        items += ", l" + std::to_string(loop++) + "=" + f.FieldValue() + " xx " +
                 fields_[row.pair].FieldValue();
        break;
    }
  }
  if (items.empty()) return std::string();

  std::string line = layout.mnemonics[kind];
  line += " R" + GetInstructionRSB();
  const std::string tag_part = GetInstructionTag();
  if (!tag_part.empty()) line += "." + tag_part;
  const std::string rss_part = GetInstructionRSS();
  if (!rss_part.empty()) line += "." + rss_part;
  for (uint32_t i = 0; i < layout.operand_count && i < operands.size(); ++i) {
    if (i != 0 && operands[i].RSB == kNone) continue;
    line += ", R" + std::to_string(operands[i].RSB) + "." + std::to_string(operands[i].tag);
  }
  line += items;
  line += ";\n";
  return line;
}
