#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cpc_test_words {

// The bytes of 32-bit words as the blob holds them: little-endian, low word
// first.
inline std::string LittleEndian(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  }
  return bytes;
}

}  // namespace cpc_test_words
