#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_conv_tnti_loop.h"

// Loop-B convolution: all input channels and the whole kernel window of a
// tile in one pass. The weights of one output-channel block stay in TCM
// while every output tile is computed; tiles that need several MAC passes
// keep 32-bit partial sums in TCM between passes.
//
// TCM placement: input tiles in TCM 2, weights in TCM 1, and in TCM 0 from
// address 0 the biases, the coefficients, the partial sums and then the
// output buffers.
class OZM_NN_EXPORT npu_kernel_conv_loopb_tnti : public npu_kernel_conv_tnti_loop {
 public:
  static constexpr int32_t kImplementationId = npu_conv_loopb_traits.implementation_id;
  static constexpr uint32_t kAlgorithmId = npu_conv_loopb_traits.algorithm_id;

  explicit npu_kernel_conv_loopb_tnti(const std::string& name)
      : npu_kernel_conv_tnti_loop(name, npu_conv_loopb_traits) {}
};
