#include "sections/npu_symbolic_address.h"

#include <limits>

namespace {

// Reads the whole of text as a decimal number no larger than limit.
bool read_decimal(const char* text, size_t length, uint64_t limit, uint64_t& out) {
  if (length == 0) {
    return false;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) {
      return false;
    }
  }
  out = value;
  return true;
}

}  // namespace

bool npu_symbolic_address::parse(const std::string& text, npu_symbolic_address& out) {
  size_t sign = text.find_first_of("+-");
  out.symbol = text.substr(0, sign);
  out.addend = 0;
  out.has_offset = sign != std::string::npos && sign + 1 < text.size();
  if (!out.has_offset) {
    return true;
  }
  const bool negative = text[sign] == '-';
  const uint64_t limit = negative ? uint64_t{1} << 31 : uint64_t{std::numeric_limits<int32_t>::max()};
  uint64_t count = 0;
  if (!read_decimal(text.data() + sign + 1, text.size() - sign - 1, limit, count)) {
    return false;
  }
  out.addend = negative ? static_cast<int32_t>(-static_cast<int64_t>(count))
                        : static_cast<int32_t>(count);
  return true;
}

bool npu_symbolic_address::buffer_id(uint32_t& id) const {
  if (symbol.size() < 3 || symbol.compare(0, 2, "$_") != 0) {
    return false;
  }
  uint64_t value = 0;
  if (!read_decimal(symbol.data() + 2, symbol.size() - 2, std::numeric_limits<uint32_t>::max(), value)) {
    return false;
  }
  id = static_cast<uint32_t>(value);
  return true;
}

npu_patch_info npu_symbolic_address::patch_at(uint32_t location, npu_section_type type) const {
  npu_patch_info patch;
  patch.symbol = symbol;
  patch.location = location;
  patch.section_type = type;
  patch.addend = addend;
  return patch;
}
