#include "sections/npu_ccmb_section.h"

#include <ostream>

#include "sections/npu_hw.h"

namespace {

constexpr uint64_t kOffsetMask = (1u << 17) - 1;

}  // namespace

npu_ccmb_section::npu_ccmb_section(const std::string& name)
    : npu_section(NPU_SECTION_CALDATA, name),
      op_b_offset_(0),
      output_offset_(0),
      op_a_offset_(0),
      scale_(1) {}

npu_ccmb_section::~npu_ccmb_section() = default;

void npu_ccmb_section::SetScale(uint32_t v) {
  scale_ = npu_hw::VERSION == NPU_VERSION_1_1 ? v : (v | 0x10000u);
}

uint64_t npu_ccmb_section::ccmb_value() const {
  return (op_a_offset_ & kOffsetMask) | (op_b_offset_ & kOffsetMask) << 17 |
         (output_offset_ & kOffsetMask) << 34;
}

int npu_ccmb_section::generate(std::ostream& out) {
  npu_section::generate(out);
  out << getName() << ":\n";
  out << ".quad 0x" << std::hex << ccmb_value() << '\n';
  out << ".quad 0x" << scale_ << std::dec << '\n';
  return 0;
}

int npu_ccmb_section::generate_ccmb_aco(std::ostream&) {
  const uint64_t value = ccmb_value();
  for (int i = 0; i < 7; ++i) ccmb_bytes_.push_back(static_cast<int8_t>(value >> (8 * i)));
  ccmb_bytes_.push_back(0);
  for (int i = 0; i < 4; ++i) ccmb_bytes_.push_back(static_cast<int8_t>(scale_ >> (8 * i)));
  for (int i = 0; i < 4; ++i) ccmb_bytes_.push_back(0);
  return 0;
}
