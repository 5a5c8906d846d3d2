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

  uint32_t get_algorithm_id() const { return algorithm_id_; }

 protected:
  uint32_t algorithm_id_ = 0;
};
