#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "isa/Instruction.h"

namespace isa_test {

// Bytes as lower-case hex pairs separated by blanks: "b9 07 00".
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(static_cast<uint8_t>(bytes[i])));
    if (i != 0) out += ' ';
    out += buf;
  }
  return out;
}

// A 128-bit word written as one hexadecimal number (bit 0 least significant,
// optional "0x") turned into the 16 bytes the stream carries, as Hex() shows
// them.
inline std::string WordBytes(std::string number) {
  if (number.rfind("0x", 0) == 0 || number.rfind("0X", 0) == 0) number = number.substr(2);
  number = std::string(32 - number.size(), '0') + number;
  std::string bytes;
  for (int i = 15; i >= 0; --i) {
    bytes += static_cast<char>(std::stoul(number.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
  }
  return Hex(bytes);
}

struct Encoded {
  int status;
  std::string hex;
};

inline Encoded Encode(Instruction& instruction) {
  std::ostringstream out;
  const int status = instruction.GenerateACO(out);
  return {status, Hex(out.str())};
}

inline std::string Bytes(Instruction& instruction) {
  std::ostringstream out;
  instruction.GenerateACO(out);
  return out.str();
}

// The bits (numbered from bit 0 of the first byte) in which two encodings
// differ; words follow each other, so bit 128 is bit 0 of the second word.
inline std::vector<int> DiffBits(const std::string& a, const std::string& b) {
  std::vector<int> bits;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const unsigned d = static_cast<uint8_t>(a[i]) ^ static_cast<uint8_t>(b[i]);
    for (int k = 0; k < 8; ++k) {
      if (d & (1u << k)) bits.push_back(static_cast<int>(i) * 8 + k);
    }
  }
  return bits;
}

// count bits (at most 32) of an encoding starting at absolute bit first.
inline uint32_t BitsAt(const std::string& bytes, int first, int count) {
  uint32_t v = 0;
  for (int k = 0; k < count; ++k) {
    const int bit = first + k;
    if (static_cast<uint8_t>(bytes[static_cast<size_t>(bit / 8)]) & (1u << (bit % 8))) v |= 1u << k;
  }
  return v;
}

// Checks a worked example: the encoding as one 128-bit number per word (not
// checked when null), and the listing line.
inline void ExpectWordAndLine(Instruction& instruction, const char* word, const std::string& line) {
  if (word != nullptr) {
    const Encoded encoded = Encode(instruction);
    EXPECT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.hex, WordBytes(word));
  }
  EXPECT_EQ(instruction.PrintACS(), line);
}

// Sets each (field, value) pair by the setter rule; every value must fit.
template <typename Instr, typename FieldList>
void SetFields(Instr& instruction, const FieldList& fields) {
  for (const auto& [f, v] : fields) {
    ASSERT_TRUE(instruction.field(f).SetFieldValue(v)) << "field " << static_cast<int>(f);
  }
}

// The bits in which an instruction's encoding changes once the fields are
// set, against a fresh instruction from the same maker.
template <typename Make, typename FieldList>
std::vector<int> ChangedBits(Make make, const FieldList& fields) {
  auto base = make();
  auto set = make();
  SetFields(*set, fields);
  return DiffBits(Bytes(*base), Bytes(*set));
}

// One field as a family's table defines it for one hardware version.
struct FieldDef {
  int field;
  uint32_t code;
  int width;
  std::vector<int> positions;
  bool text_mode;
  bool mandatory;
};

// A fresh instruction holds every listed field with its code, width, limit,
// position list and modes, unset and 0.
inline void ExpectFieldTable(const Instruction& instruction, const std::vector<FieldDef>& rows) {
  for (const FieldDef& row : rows) {
    SCOPED_TRACE(testing::Message() << "field " << row.field << ", code " << row.code);
    ASSERT_LT(static_cast<size_t>(row.field), instruction.field_count());
    const CALBitfield& f = instruction.field_at(static_cast<size_t>(row.field));
    EXPECT_EQ(f.code(), row.code);
    EXPECT_EQ(f.width(), row.width);
    EXPECT_EQ(f.max_value(), CALBitfield::MaxValueForWidth(row.width));
    EXPECT_EQ(f.positions(), row.positions);
    EXPECT_EQ(f.text_mode(), row.text_mode);
    EXPECT_EQ(f.mandatory(), row.mandatory);
    EXPECT_FALSE(f.is_set());
    EXPECT_EQ(f.value(), 0u);
  }
}

// A field of a one-word family: width and first bit on 1.1 and on 2.0
// (width 0: the field does not exist in that version).
struct OneWordRow {
  int field;
  uint32_t code;
  int width11, bit11, width20, bit20;
};

// The defs of one version; text_field is the one field in text mode.
inline std::vector<FieldDef> OneWordDefs(const std::vector<OneWordRow>& rows, bool v20,
                                           int text_field) {
  std::vector<FieldDef> defs;
  for (const OneWordRow& r : rows) {
    const int width = v20 ? r.width20 : r.width11;
    if (width == 0) continue;
    defs.push_back({r.field, r.code, width, {v20 ? r.bit20 : r.bit11}, r.field == text_field,
                     false});
  }
  return defs;
}

}  // namespace isa_test
