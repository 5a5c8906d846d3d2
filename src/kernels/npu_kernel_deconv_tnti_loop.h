#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_deconv_loop_traits.h"
#include "kernels/npu_kernel_deconv_tnti.h"

// The loop-B and loop-C deconvolution kernels from one implementation: for
// every block of output channels and every output tile the program walks
// the sub-kernel taps and the input channels in the accumulation loops
// and, inside them, every output phase and every pixel of the phase's
// sub-tile, so one tap's weights serve a whole sub-tile. What sets the two
// apart comes from their traits row.
class OZM_NN_EXPORT npu_kernel_deconv_tnti_loop : public npu_kernel_deconv_tnti {
 public:
  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;

  const npu_deconv_loop_traits& traits() const { return traits_; }

 protected:
  npu_kernel_deconv_tnti_loop(const std::string& name, const npu_deconv_loop_traits& traits);

 private:
  int derive_tiling(bool final);

  int init_cal_data_source() override;
  int init_cal_data_loader() override;
  int init_cal_data_operator() override;
  int init_cal_activation() override;
  int init_cal_data_store() override;

  const npu_deconv_loop_traits& traits_;
};
