#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_deconv_tnti.h"

// Loop-B deconvolution: the whole kernel (every phase's sub-kernel) of one
// output-channel block stays in TCM 1; an output tile holds all phases.
// For every tap and input-channel pass the program walks every phase and
// every pixel of the phase's sub-tile, so one tap's weights serve a whole
// sub-tile. TCM 2 holds the input tiles, TCM 0 from address 0 the biases,
// the partial sums and the output buffers.
class OZM_NN_EXPORT npu_kernel_deconv_loopb_tnti : public npu_kernel_deconv_tnti {
 public:
  static constexpr int32_t kImplementationId = 1;
  static constexpr uint32_t kAlgorithmId = 2;

  explicit npu_kernel_deconv_loopb_tnti(const std::string& name);

  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;

 private:
  int derive_tiling(bool final);

  int init_cal_data_source() override;
  int init_cal_data_loader() override;
  int init_cal_data_operator() override;
  int init_cal_activation() override;
  int init_cal_data_store() override;
};
