#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_conv_tnti_loop.h"

// Loop-C convolution: the input channels may be processed in several
// blocks and the kernel window in horizontal strips, and a tile's weights
// are read again for every output tile. That frees TCM for larger tiles
// and deeper layers at the price of more weight traffic.
//
// TCM placement: input tiles in TCM 2, weights in TCM 0, and in TCM 1 from
// address 0 the biases, the coefficients, the partial sums and then the
// output buffers.
class OZM_NN_EXPORT npu_kernel_conv_loopc_tnti_kxky : public npu_kernel_conv_tnti_loop {
 public:
  static constexpr int32_t kImplementationId = npu_conv_loopc_traits.implementation_id;
  static constexpr uint32_t kAlgorithmId = npu_conv_loopc_traits.algorithm_id;

  explicit npu_kernel_conv_loopc_tnti_kxky(const std::string& name)
      : npu_kernel_conv_tnti_loop(name, npu_conv_loopc_traits) {}
};
