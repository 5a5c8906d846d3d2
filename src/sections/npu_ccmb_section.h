#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "sections/npu_section.h"

// The constant block of a compute-array program: the zero points of
// operands A and B, the output offset and the output scale. Owned by its CAL
// section and written inside that section's program; never handed to the
// assembler on its own.
class OZM_NN_EXPORT npu_ccmb_section : public npu_section {
 public:
  static constexpr size_t kBlockBytes = 16;

  explicit npu_ccmb_section(const std::string& name);
  ~npu_ccmb_section() override;

  void SetOpAOffset(uint32_t v) { op_a_offset_ = v; }
  void SetOpBOffset(uint32_t v) { op_b_offset_ = v; }
  void SetOutputOffset(uint32_t v) { output_offset_ = v; }
  // Hardware 2.0 takes the scale with bit 16 set.
  void SetScale(uint32_t v);
  std::vector<int8_t>& GetCcmbvector() { return ccmb_bytes_; }

  // The listing: header, label, the ccmb value and the scale as quads.
  int generate(std::ostream& out) override;
  // Appends the 16-byte block to the vector; writes nothing to the stream.
  virtual int generate_ccmb_aco(std::ostream& out);

  // The three offsets cut to 17 bits each: A in bits 0 to 16, B in 17 to 33,
  // the output in 34 to 50.
  uint64_t ccmb_value() const;
  uint32_t op_a_offset() const { return op_a_offset_; }
  uint32_t op_b_offset() const { return op_b_offset_; }
  uint32_t output_offset() const { return output_offset_; }
  uint32_t scale() const { return scale_; }

 private:
  uint32_t op_b_offset_;
  uint32_t output_offset_;
  uint32_t op_a_offset_;
  uint32_t scale_;
  std::vector<int8_t> ccmb_bytes_;
};
