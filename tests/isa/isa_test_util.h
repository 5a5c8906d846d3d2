#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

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

}  // namespace isa_test
