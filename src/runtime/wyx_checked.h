#pragma once

#include <cstdint>

// Checked arithmetic for sizes, counts and offsets that come from outside
// (blobs, caller records, serialised networks): everything is widened to
// 64 bits and tested before it is used to address memory.
namespace wyx_checked {

// True when [offset, offset + size) lies within [0, limit).
constexpr bool in_bounds(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

// a * b, or false on overflow of 64 bits.
inline bool mul(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

// a + b, or false on overflow of 64 bits.
inline bool add(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// a * b + c <= limit without overflow.
inline bool fits(uint64_t a, uint64_t b, uint64_t c, uint64_t limit) {
  uint64_t product = 0, total = 0;
  return mul(a, b, product) && add(product, c, total) && total <= limit;
}

}  // namespace wyx_checked
