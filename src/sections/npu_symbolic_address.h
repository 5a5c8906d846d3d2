#pragma once

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"
#include "sections/npu_patch_info.h"
#include "sections/npu_section_type.h"

// A buffer reference as the kernels write it: "$_" and the decimal buffer
// id, optionally followed by '+' or '-' and a decimal byte count. The text
// is split at its first sign; the count, negated after a '-', is the addend
// the runtime adds to the buffer's address.
struct OZM_NN_EXPORT npu_symbolic_address {
  std::string symbol;       // the text before the first sign (all of it without one)
  bool has_offset = false;  // a sign with characters after it
  int32_t addend = 0;

  // False, with addend 0, when the characters after the sign are not a
  // decimal number or the number does not fit an i32; symbol is set anyway.
  static bool parse(const std::string& text, npu_symbolic_address& out);

  // The decimal buffer id after "$_"; false when the symbol has another form.
  bool buffer_id(uint32_t& id) const;

  // The record for a word at location of a section of the given kind.
  npu_patch_info patch_at(uint32_t location, npu_section_type type) const;
};
