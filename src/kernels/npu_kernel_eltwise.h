#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_eltwise_tiling.h"
#include "kernels/npu_kernel.h"

// Integer coefficients c_big and c_small = round(c_big * r) for a ratio
// 0 < r < 1 whose products with two coef_bits-wide inputs (and the two
// zero points) fit an acc_bits-wide accumulator; among equal errors the
// largest c_big wins.
OZM_NN_EXPORT void search_delta(uint32_t& c_big, uint32_t& c_small, int32_t off_big,
                                int32_t off_small, float r, uint32_t acc_bits,
                                uint32_t coef_bits);

// Element-wise addition or subtraction of two quantised tensors of one
// shape. The two real scales become a pair of integer coefficients, so the
// compute array multiplies each input by its coefficient and accumulates
// both on a bias that carries the zero points; the activation applies one
// common output scale. One read channel brings, block by block, the input
// at the lower address and then the other one.
class OZM_NN_EXPORT npu_kernel_eltwise : public npu_kernel {
 public:
  npu_kernel_eltwise(const std::string& name, npu_op_type op);
  ~npu_kernel_eltwise() override;

  int generate_acs_comment(std::ostream& os, int n) override;
  int initialize(bool final) override;
  int config_data_mem_info(npu_data_type type, const npu_mem_info& info) override;
  // Only TF8, TF16 and TF32 items; an input's zero point moves into the
  // coefficients' bias.
  int config_data(npu_data_type type, const npu_tensor_descriptor& desc) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  int accumulator_info(int& bits, float& scale) const override;
  int init_dma() override;
  int init_cal() override;

  // c1, c2: the node's coefficients of the input and the second input.
  int set_coeff(float c1, float c2);
  // The coefficient of the input read first, the other one, and the bias;
  // reads only what set_coeff and memory planning fixed, so the data
  // conversion may call it while code generation runs.
  void get_coeff_bias(uint32_t& first, uint32_t& second, int32_t& bias) const;
  int config_coeff_bias();

  // Bytes the channel reads from the start of the input and of the second
  // input, the part of the last block behind the data included; 0 for the
  // other items. The layouts the kernel lays out itself keep that part as
  // their header; a producer's layout may keep no room behind the data, so
  // the target makes the buffer this large.
  uint64_t read_bytes(npu_data_type item) const;

  const npu_eltwise_tiling& tiling() const { return *tiling_; }

 private:
  int setup_dma_layout_requirement();
  int init_dma_input();
  int init_dma_output();
  int init_cal_data_source();
  int init_cal_data_loader();
  int init_cal_data_operator();
  int init_cal_activation();
  // The item the DMA reads first and the other one; false while the order
  // is unknown.
  bool read_order(npu_data_type& first, npu_data_type& second) const;

  std::unique_ptr<npu_eltwise_tiling> tiling_;
};
