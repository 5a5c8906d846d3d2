#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_eltwise_mul_tiling.h"
#include "kernels/npu_kernel.h"

// Element-wise product of two quantised tensors of one shape. Each input
// keeps its zero point for the compute array's offset correction; the
// accumulator unit is the product of the two input scales.
class OZM_NN_EXPORT npu_kernel_eltwise_mul : public npu_kernel {
 public:
  explicit npu_kernel_eltwise_mul(const std::string& name);
  ~npu_kernel_eltwise_mul() override;

  int generate_acs_comment(std::ostream& os, int n) override;
  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  int accumulator_info(int& bits, float& scale) const override;
  int init_dma() override;
  int init_cal() override;
  virtual uint32_t get_kwyf_dma_slice_x(npu_data_type type) const;

  // Bytes the channel of an input (or the second input) reads from the
  // start of its buffer, the part of the last block behind the data
  // included; 0 for the other items. A layout the kernel lays out itself
  // keeps that part as its header; one that a producer fixed may keep no
  // room behind the data, so the target makes the buffer this large.
  uint64_t read_bytes(npu_data_type item) const;

  const npu_eltwise_mul_tiling& tiling() const { return *tiling_; }

 private:
  int setup_dma_layout_requirement();
  int init_dma_input(npu_data_type item);
  int init_dma_output();
  int init_cal_data_source(uint32_t source, npu_data_type item);
  int init_cal_data_operator();
  int init_cal_activation();

  std::unique_ptr<npu_eltwise_mul_tiling> tiling_;
};
