#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_deconv_tnti_loop.h"

// Loop-B deconvolution: the whole kernel (every phase's sub-kernel) of one
// output-channel block stays in TCM 1 and an output tile holds all phases.
// TCM 2 holds the input tiles, TCM 0 from address 0 the biases, the
// partial sums and the output buffers.
class OZM_NN_EXPORT npu_kernel_deconv_loopb_tnti : public npu_kernel_deconv_tnti_loop {
 public:
  static constexpr int32_t kImplementationId = npu_deconv_loopb_traits.implementation_id;
  static constexpr uint32_t kAlgorithmId = npu_deconv_loopb_traits.algorithm_id;

  explicit npu_kernel_deconv_loopb_tnti(const std::string& name)
      : npu_kernel_deconv_tnti_loop(name, npu_deconv_loopb_traits) {}
};
