#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "graph/ozm_nn_export.h"
#include "sections/npu_cal_section_1_1.h"

// The compute-array program section the kernels create: generation, binary
// form and size follow the hardware in use (npu_hw::VERSION); the listing is
// the same on both versions.
class OZM_NN_EXPORT npu_cal_section : public npu_cal_section_1_1 {
 public:
  explicit npu_cal_section(const std::string& name);
  ~npu_cal_section() override;

  int generateAcoSection(std::ostream& out) override;
  // On hardware 2.0 the blob header is 32 bytes and the whole piece a
  // multiple of 32, the program padded with 0xFF bytes.
  int get_size(int& size) override;

  int generate_sigb(npu_cal_data_source& source) override;
  int generate_load(npu_cal_data_loader& loader) override;
  int generate_cub(npu_cal_data_operator& op) override;
  int generate_store(npu_cal_data_store& store) override;
  int generate_nonlb(npu_cal_activation& activation) override;
  int generate_dmib() override;

  int generate_sigb_aco(std::ostream& out) override;
  int generate_load_aco(std::ostream& out) override;
  int generate_cub_aco(std::ostream& out) override;
  int generate_store_aco(std::ostream& out) override;
  int generate_dmib_aco(std::ostream& out) override;
  int generate_nonlb_aco(std::ostream& out) override;

  // The hardware-2.0 bodies.
  int generateAcoSection_2_0(std::ostream& out);
  int generate_sigb_2_0(npu_cal_data_source& source);
  int generate_load_2_0(npu_cal_data_loader& loader);
  int generate_cub_2_0(npu_cal_data_operator& op);
  int generate_store_2_0(npu_cal_data_store& store);
  int generate_nonlb_2_0(npu_cal_activation& activation);
  int generate_dmib_2_0();
  int generate_sigb_aco_2_0(std::ostream& out);
  int generate_load_aco_2_0(std::ostream& out);
  int generate_cub_aco_2_0(std::ostream& out);
  int generate_store_aco_2_0(std::ostream& out);
  int generate_dmib_aco_2_0(std::ostream& out);
  int generate_nonlb_aco_2_0(std::ostream& out);

  // As npu_cal_section_1_1::clear, with no padding sized.
  void clear();

  // 0xFF bytes after the hardware-2.0 end word: 0 or 16.
  uint32_t pad_bytes() const { return pad_bytes_; }

 private:
  // The hardware-2.0 size without padding, and the padding it needs.
  int size_2_0() const;
  static uint32_t pad_for(int size);

  uint32_t pad_bytes_;
};
