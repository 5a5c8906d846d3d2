#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_conv_loop_traits.h"
#include "kernels/npu_kernel_conv_tnti.h"

// The channel-major convolution kernels built from one implementation: the
// tiling derivation, the candidate enumeration, the score and the compute-
// array program, with what sets loop B and loop C apart read from their
// traits row.
class OZM_NN_EXPORT npu_kernel_conv_tnti_loop : public npu_kernel_conv_tnti {
 public:
  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;

  const npu_conv_loop_traits& traits() const { return traits_; }

 protected:
  npu_kernel_conv_tnti_loop(const std::string& name, const npu_conv_loop_traits& traits);

 private:
  int derive_tiling();

  int init_cal_data_source() override;
  int init_cal_data_loader() override;
  int init_cal_data_operator() override;
  int init_cal_activation() override;
  int init_cal_data_store() override;
  int init_cal_input_data_source();
  int init_cal_kernel_data_source();
  int init_cal_bias_data_source();
  int init_cal_prelu_data_source();
  int init_cal_partial_sum_in_data_source();
  int init_cal_partial_sum_out_data_source();
  int init_cal_output_data_source();

  const npu_conv_loop_traits& traits_;
};
