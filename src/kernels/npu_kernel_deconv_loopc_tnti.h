#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_deconv_tnti_loop.h"

// Loop-C deconvolution: the input channels may come in several blocks,
// accumulated through partial sums in TCM 1, and a tile's weights are read
// again for every output tile and channel block; one output buffer. TCM 2
// holds the input tiles, TCM 0 the weights, TCM 1 from address 0 the
// biases, the coefficients, the partial sums and the output buffer.
class OZM_NN_EXPORT npu_kernel_deconv_loopc_tnti : public npu_kernel_deconv_tnti_loop {
 public:
  static constexpr int32_t kImplementationId = npu_deconv_loopc_traits.implementation_id;
  static constexpr uint32_t kAlgorithmId = npu_deconv_loopc_traits.algorithm_id;

  explicit npu_kernel_deconv_loopc_tnti(const std::string& name)
      : npu_kernel_deconv_tnti_loop(name, npu_deconv_loopc_traits) {}
};
