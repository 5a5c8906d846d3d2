#pragma once

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_export.h"

// Least-significant-bit-first packer of up to 1023 bits in 32-bit words.
// Instruction encoders and the command-section writers build their words
// with it; the writers may preset the first word and the counters before
// pushing, so the members are public and every operation re-checks them.
class OZM_NN_EXPORT CodingBit {
 public:
  static constexpr uint32_t kWords = 32;

  CodingBit();
  virtual ~CodingBit();

  // Appends the low nbits of value (masked, so nothing spills into the bits
  // that follow). nbits is 1 to 32, or longer for a run of zeros that ends in
  // the following word. 0, -6 when the packer is full (sticky: every later
  // push is refused too), -4 for an nbits the packer cannot take.
  int PushBits(unsigned int value, int nbits);

  // Writes words 0 .. ceil(total / 32) - 1, at least one, little-endian.
  void GetCodingBits(std::ostream& out) const;

  // Reads count (1 to 32) bits starting at absolute bit start; 0, or -4 when
  // the range does not lie inside the packer.
  int ExtractBits(int start, int count, unsigned int& out) const;

  uint32_t words[kWords];
  uint32_t total_bits;
  uint32_t word_index;
  uint32_t bit_position;
};
