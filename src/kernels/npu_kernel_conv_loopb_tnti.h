#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_conv_tnti.h"

// Loop-B convolution: all input channels and the whole kernel window of a
// tile in one pass. The weights of one output-channel block stay in TCM
// while every output tile is computed; tiles that need several MAC passes
// keep 32-bit partial sums in TCM between passes.
//
// TCM placement: input tiles in TCM 2, weights in TCM 1, and in TCM 0 from
// address 0 the biases, the coefficients, the partial sums and then the
// output buffers.
class OZM_NN_EXPORT npu_kernel_conv_loopb_tnti : public npu_kernel_conv_tnti {
 public:
  static constexpr int32_t kImplementationId = 2;
  static constexpr uint32_t kAlgorithmId = 2;

  explicit npu_kernel_conv_loopb_tnti(const std::string& name);

  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  int init_cal() override;

 private:
  int derive_tiling();

  int init_cal_data_source();
  int init_cal_data_loader();
  int init_cal_data_operator();
  int init_cal_activation();
  int init_cal_data_store();
  int init_cal_input_data_source();
  int init_cal_kernel_data_source();
  int init_cal_bias_data_source();
  int init_cal_prelu_data_source();
  int init_cal_partial_sum_in_data_source();
  int init_cal_partial_sum_out_data_source();
  int init_cal_output_data_source();
};
