#include "isa/CodingBit.h"

#include <ostream>

namespace {

constexpr uint32_t LowMask(uint32_t nbits) {
  return nbits >= 32 ? 0xFFFFFFFFu : (1u << nbits) - 1u;
}

}  // namespace

CodingBit::CodingBit() : words{}, total_bits(0), word_index(0), bit_position(0) {}

CodingBit::~CodingBit() = default;

int CodingBit::PushBits(unsigned int value, int nbits) {
  if (word_index >= kWords) return -6;
  if (nbits < 1 || bit_position >= 32) return -4;
  const uint32_t start = bit_position;
  const uint32_t end = start + static_cast<uint32_t>(nbits);
  // A push may reach into the following word but no further; only a run of
  // zeros can be longer than one word.
  if (end > 63 || (nbits > 32 && value != 0)) return -4;
  if (end >= 32 && word_index + 1 == kWords) {
    // The push would complete the last word: the packer holds at most 1023
    // bits. Refuse it without writing any of its bits and stay full.
    word_index = kWords;
    return -6;
  }
  const uint32_t v = value & LowMask(static_cast<uint32_t>(nbits));
  words[word_index] |= v << start;
  if (end < 32) {
    bit_position = end;
  } else {
    ++word_index;
    bit_position = end - 32;
    // The current word took the value's bits 0 .. 31 - start; the rest opens
    // the next word. start is nonzero whenever a nonzero value carries over.
    if (bit_position != 0 && v != 0) words[word_index] |= v >> (32 - start);
  }
  total_bits += static_cast<uint32_t>(nbits);
  return 0;
}

void CodingBit::GetCodingBits(std::ostream& out) const {
  uint32_t count = (total_bits + 31) / 32;
  if (count == 0) count = 1;
  if (count > kWords) count = kWords;
  for (uint32_t i = 0; i < count; ++i) {
    const char bytes[4] = {
        static_cast<char>(words[i] & 0xFF), static_cast<char>((words[i] >> 8) & 0xFF),
        static_cast<char>((words[i] >> 16) & 0xFF), static_cast<char>((words[i] >> 24) & 0xFF)};
    out.write(bytes, sizeof bytes);
  }
}

int CodingBit::ExtractBits(int start, int count, unsigned int& out) const {
  if (start < 0 || count < 1 || count > 32 ||
      static_cast<uint64_t>(start) + static_cast<uint64_t>(count) > 32u * kWords) {
    return -4;
  }
  const uint32_t index = static_cast<uint32_t>(start) / 32;
  const uint32_t shift = static_cast<uint32_t>(start) % 32;
  uint64_t pair = words[index];
  if (index + 1 < kWords) pair |= static_cast<uint64_t>(words[index + 1]) << 32;
  out = static_cast<uint32_t>(pair >> shift) & LowMask(static_cast<uint32_t>(count));
  return 0;
}
