#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kernels/npu_kernel.h"

// Base of the convolution-family kernels: the algorithm id that names the
// kernel and a comma-separated one-line dump.
class OZM_NN_EXPORT npu_kernel_conv : public npu_kernel {
 public:
  // Deconvolutions share the family under their own operation type.
  explicit npu_kernel_conv(const std::string& name, npu_op_type op_type = NPU_OP_CONVOLUTION);

  const char* get_op_name() const override;
  void dump(std::ostream& os) const override;
  // 32 bits at the product of the input and weight scales when both are
  // TF-quantised; -1 otherwise.
  int accumulator_info(int& bits, float& scale) const override;
  // The kernel's comment block followed by its tuning-table row.
  int generate_acs_comment(std::ostream& os, int n) override;

  uint32_t get_algorithm_id() const { return algorithm_id_; }

 protected:
  uint32_t algorithm_id_ = 0;
};
