#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kernels/npu_kernel.h"

// Base of the convolution-family kernels: the algorithm id that names the
// kernel, padding and stride as the convolution target sets them, and a
// comma-separated one-line dump.
class OZM_NN_EXPORT npu_kernel_conv : public npu_kernel {
 public:
  explicit npu_kernel_conv(const std::string& name);

  void configure_padding(uint32_t x, uint32_t y, npu_padding_type type);
  void configure_stride(uint32_t x, uint32_t y);
  void get_stride(uint32_t& x, uint32_t& y) const;
  void get_padding(uint32_t& x, uint32_t& y) const;

  const char* get_op_name() const override;
  void dump(std::ostream& os) const override;

  uint32_t get_algorithm_id() const { return algorithm_id_; }

 protected:
  uint32_t algorithm_id_ = 0;
};
