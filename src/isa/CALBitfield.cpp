#include "isa/CALBitfield.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "isa/FieldcodeDefines.h"

namespace {

constexpr const char kMandatoryError[] = "\nError:: Not Configured mandatory values\n";

}  // namespace

uint32_t CALBitfield::MaxValueForWidth(int width) {
  if (width <= 0) return 0;
  if (width >= 32) return 0xFFFFFFFFu;
  return (1u << width) - 1u;
}

CALBitfield::CALBitfield(unsigned int code, int width, bool mandatory, std::vector<int> positions,
                         bool text_mode)
    : code_(code),
      width_(width),
      max_value_(MaxValueForWidth(width)),
      set_(false),
      positions_(std::move(positions)),
      mandatory_(mandatory),
      text_mode_(text_mode),
      value_(0) {}

bool CALBitfield::SetFieldValue(unsigned int v) {
  if (v > max_value_) return false;
  value_ = v;
  set_ = true;
  return true;
}

void CALBitfield::OverrideMandatory() { mandatory_ = true; }

bool CALBitfield::OverrideMaxValue(unsigned int m) {
  if (m >= max_value_) return false;
  max_value_ = m;
  return true;
}

bool CALBitfield::StringSetFunc(std::string s) {
  text_ = std::move(s);
  set_ = true;
  return true;
}

std::string& CALBitfield::FieldValue() {
  if (text_.empty()) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", value_);
    text_ = buf;
  }
  return text_;
}

std::string CALBitfield::PrintACS() {
  const std::string& text = FieldValue();
  if (set_) {
    if (text_mode_) return ", " + text;
    const char* name = code_ < std::size(field_name) ? field_name[code_] : "";
    return ", " + std::string(name) + " = " + text;
  }
  if (mandatory_) return kMandatoryError;
  return std::string();
}
