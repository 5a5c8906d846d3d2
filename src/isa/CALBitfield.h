#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"

// One named bit field of an instruction: its limit, whether it was given,
// and the text the assembly listing shows for it.
class OZM_NN_EXPORT CALBitfield {
 public:
  // Largest value a field of this many bits holds. Fields wider than 32 bits
  // (reserved stretches) accept every 32-bit value.
  static uint32_t MaxValueForWidth(int width);

  CALBitfield(unsigned int code, int width, bool mandatory, std::vector<int> positions,
              bool text_mode);

  // Stores v and marks the field set; a value above the limit is refused and
  // leaves the field as it was. The cached text is not touched.
  bool SetFieldValue(unsigned int v);
  void OverrideMandatory();
  // Lowers the limit; a limit that is not below the current one is refused.
  bool OverrideMaxValue(unsigned int m);
  // Replaces the text and marks the field set, without any check.
  bool StringSetFunc(std::string s);
  // The listing text, fixed at first use to "0x" and the value in lower-case
  // hexadecimal; a later value does not change it.
  std::string& FieldValue();
  // The field's item of a listing line: ", name = text" (", text" in text
  // mode) when set, the mandatory-value error when unset and mandatory,
  // otherwise nothing.
  std::string PrintACS();

  uint32_t code() const { return code_; }
  int width() const { return width_; }
  uint32_t max_value() const { return max_value_; }
  bool is_set() const { return set_; }
  bool mandatory() const { return mandatory_; }
  bool text_mode() const { return text_mode_; }
  uint32_t value() const { return value_; }
  const std::vector<int>& positions() const { return positions_; }

 private:
  uint32_t code_;
  int width_;
  uint32_t max_value_;
  std::string text_;
  bool set_;
  std::vector<int> positions_;
  bool mandatory_;
  bool text_mode_;
  uint32_t value_;
};
