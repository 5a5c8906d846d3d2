#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "kernels/layout_convert_param.h"
#include "kernels/npu_kernel.h"

// Rewrites an 8-bit tensor stored in depth-32 blocks (32 channels
// innermost) into channel planes of rows, by running it through the
// compute array against a 32 x 32 coefficient matrix given as the coeff
// item. A tile is xout_slice columns (a multiple of 32) by yout_slice rows
// by 32 channels; input tiles cycle in TCM 0, the matrix stays in TCM 1,
// output planes cycle in TCM 2.
class OZM_NN_EXPORT npu_kernel_layout_convert : public npu_kernel {
 public:
  npu_kernel_layout_convert(const std::string& name, npu_op_type op_type);
  ~npu_kernel_layout_convert() override;

  int generate_acs_comment(std::ostream& os, int level) override;
  // -4 without the input or the coefficients, -1 for a 16-bit input.
  int initialize(bool final) override;
  // Column slices of whole 32-column steps, each with every row count
  // whose last tile overhangs the output by at most two rows.
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  int accumulator_info(int& bits, float& scale) const override;
  int init_dma() override;
  int init_cal() override;

  // Bytes by which the stored input is padded along x to whole 32-column
  // steps.
  virtual uint32_t get_extra_size() const;

  const layout_convert_param& get_tiling() const { return *param_; }

 private:
  int setup_dma_layout_requirement();
  int init_dma_input();
  int init_dma_coeff();
  int init_dma_output();
  int init_cal_data_source();
  int init_cal_input_data_source();
  int init_cal_coeff_data_source();
  int init_cal_output_data_source();
  int init_cal_data_loader();
  int init_cal_data_operator();
  int init_cal_activation();
  int init_cal_data_store();

  std::unique_ptr<layout_convert_param> param_;
};
