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

}  // namespace isa_test
