#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_deconv_tnti_loop.h"

// Loop-B deconvolution with the kernel cut into one weight slice per y
// phase (ky / sy rows, every x phase): all output channels form one block,
// and an output tile in TCM holds the rows of one y phase. Its own write
// DMA interleaves the y phases in memory.
class OZM_NN_EXPORT npu_kernel_deconv_loopb_tnti_numkxky : public npu_kernel_deconv_tnti_loop {
 public:
  static constexpr int32_t kImplementationId = npu_deconv_loopb_numkxky_traits.implementation_id;
  static constexpr uint32_t kAlgorithmId = npu_deconv_loopb_numkxky_traits.algorithm_id;

  explicit npu_kernel_deconv_loopb_tnti_numkxky(const std::string& name)
      : npu_kernel_deconv_tnti_loop(name, npu_deconv_loopb_numkxky_traits) {}

  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  int init_dma_output() override;

 protected:
  int derive_tiling(bool final) override;
  int init_cal_data_source() override;
};
