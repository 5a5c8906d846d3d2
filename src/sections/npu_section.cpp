#include "sections/npu_section.h"

#include <ostream>
#include <utility>

namespace {

// Indexed by npu_section_type; 0 is no kind.
constexpr const char* kKindTexts[] = {
    nullptr,
    "\".calcfg\"",
    "\".dmacfg\"",
    "\".cpccmd\"",
    "\".extern\"",
    "\".caldata\"",
    "\".customdata\"",
};
constexpr uint32_t kKindCount = sizeof(kKindTexts) / sizeof(kKindTexts[0]);

}  // namespace

npu_section::npu_section(npu_section_type type, std::string name) : type_(type), name_(std::move(name)) {}

npu_section::~npu_section() = default;

int npu_section::generate(std::ostream& out) {
  out << '\n' << (type_ == NPU_SECTION_CPCCMD ? ".tsect " : ".section ");
  if (type_ == 0 || type_ >= kKindCount) {
    return -1;
  }
  out << kKindTexts[type_] << '\n';
  return 0;
}

int npu_section::generateAcoSection(std::ostream&) { return 0; }

int npu_section::get_size(int&) { return 0; }

std::vector<npu_patch_info>& npu_section::get_patch_info() { return patch_info_; }
