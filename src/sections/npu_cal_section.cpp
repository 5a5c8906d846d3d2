#include "sections/npu_cal_section.h"

#include "sections/npu_cal_hw_traits.h"
#include "sections/npu_hw.h"

namespace {

bool OnVersion11() { return npu_hw::VERSION == NPU_VERSION_1_1; }

// The hardware-2.0 blob header is 32 bytes, 16 more than the records count.
constexpr int kExtraHeader20 = 16;
constexpr int kPieceAlignment20 = 32;

}  // namespace

npu_cal_section::npu_cal_section(const std::string& name)
    : npu_cal_section_1_1(name), pad_bytes_(0) {}

npu_cal_section::~npu_cal_section() = default;

void npu_cal_section::clear() {
  npu_cal_section_1_1::clear();
  pad_bytes_ = 0;
}

int npu_cal_section::size_2_0() const { return record_size() + lut_size() + kExtraHeader20; }

uint32_t npu_cal_section::pad_for(int size) {
  return size % kPieceAlignment20 == 0 ? 0 : kPieceAlignment20 - size % kPieceAlignment20;
}

int npu_cal_section::get_size(int& size) {
  if (OnVersion11()) return npu_cal_section_1_1::get_size(size);
  const int unpadded = size_2_0();
  // Set, not accumulated: every query of the same program answers the same.
  pad_bytes_ = pad_for(unpadded);
  size = unpadded + static_cast<int>(pad_bytes_);
  return 0;
}

int npu_cal_section::generateAcoSection(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generateAcoSection(out)
                       : generateAcoSection_2_0(out);
}

int npu_cal_section::generateAcoSection_2_0(std::ostream& out) {
  pad_bytes_ = pad_for(size_2_0());
  return aco_program(kNpuCalHw20, out, pad_bytes_);
}

int npu_cal_section::generate_sigb(npu_cal_data_source& source) {
  return OnVersion11() ? npu_cal_section_1_1::generate_sigb(source) : generate_sigb_2_0(source);
}
int npu_cal_section::generate_load(npu_cal_data_loader& loader) {
  return OnVersion11() ? npu_cal_section_1_1::generate_load(loader) : generate_load_2_0(loader);
}
int npu_cal_section::generate_cub(npu_cal_data_operator& op) {
  return OnVersion11() ? npu_cal_section_1_1::generate_cub(op) : generate_cub_2_0(op);
}
int npu_cal_section::generate_store(npu_cal_data_store& store) {
  return OnVersion11() ? npu_cal_section_1_1::generate_store(store) : generate_store_2_0(store);
}
int npu_cal_section::generate_nonlb(npu_cal_activation& activation) {
  return OnVersion11() ? npu_cal_section_1_1::generate_nonlb(activation)
                       : generate_nonlb_2_0(activation);
}
int npu_cal_section::generate_dmib() {
  return OnVersion11() ? npu_cal_section_1_1::generate_dmib() : generate_dmib_2_0();
}

int npu_cal_section::generate_sigb_aco(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generate_sigb_aco(out) : generate_sigb_aco_2_0(out);
}
int npu_cal_section::generate_load_aco(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generate_load_aco(out) : generate_load_aco_2_0(out);
}
int npu_cal_section::generate_cub_aco(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generate_cub_aco(out) : generate_cub_aco_2_0(out);
}
int npu_cal_section::generate_store_aco(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generate_store_aco(out)
                       : generate_store_aco_2_0(out);
}
int npu_cal_section::generate_dmib_aco(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generate_dmib_aco(out) : generate_dmib_aco_2_0(out);
}
int npu_cal_section::generate_nonlb_aco(std::ostream& out) {
  return OnVersion11() ? npu_cal_section_1_1::generate_nonlb_aco(out)
                       : generate_nonlb_aco_2_0(out);
}

int npu_cal_section::generate_sigb_2_0(npu_cal_data_source& source) {
  return sigb_body(kNpuCalHw20, source);
}
int npu_cal_section::generate_load_2_0(npu_cal_data_loader& loader) {
  return load_body(kNpuCalHw20, loader);
}
int npu_cal_section::generate_cub_2_0(npu_cal_data_operator& op) {
  return cub_body(kNpuCalHw20, op);
}
int npu_cal_section::generate_store_2_0(npu_cal_data_store& store) {
  return store_body(kNpuCalHw20, store);
}
int npu_cal_section::generate_nonlb_2_0(npu_cal_activation& activation) {
  return nonlb_body(kNpuCalHw20, activation);
}
int npu_cal_section::generate_dmib_2_0() { return dmib_body(kNpuCalHw20); }

// The block writers read the instruction objects, which know their own
// version; only the compute-unit writer's lane rule differs.
int npu_cal_section::generate_sigb_aco_2_0(std::ostream& out) { return sigb_aco_body(out); }
int npu_cal_section::generate_load_aco_2_0(std::ostream& out) {
  return npu_cal_section_1_1::generate_load_aco(out);
}
int npu_cal_section::generate_cub_aco_2_0(std::ostream& out) {
  return cub_aco_body(kNpuCalHw20, out);
}
int npu_cal_section::generate_store_aco_2_0(std::ostream& out) {
  return npu_cal_section_1_1::generate_store_aco(out);
}
int npu_cal_section::generate_dmib_aco_2_0(std::ostream& out) {
  return npu_cal_section_1_1::generate_dmib_aco(out);
}
int npu_cal_section::generate_nonlb_aco_2_0(std::ostream& out) { return nonlb_aco_body(out); }
