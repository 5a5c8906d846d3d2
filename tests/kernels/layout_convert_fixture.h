#pragma once

#include <cstdint>
#include <memory>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_kernel_layout_convert.h"

namespace kernel_test {

// An 8-bit depth-32 tensor of x by y by ni and its 32 x 32 coefficient
// matrix; the output is the same tensor in channel planes.
inline std::unique_ptr<npu_kernel_layout_convert> make_converter(uint32_t x, uint32_t y, uint32_t ni) {
  auto k = std::make_unique<npu_kernel_layout_convert>("conv2planar", NPU_OP_UNKNOWN);
  k->config_data(NPU_DATA_INPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, -128, 0.5));
  k->config_data(NPU_DATA_COEFF, tensor(32, 32, 1, 1, NPU_QUANT_TF8, 0, 0.25));
  k->config_data(NPU_DATA_OUTPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, -128, 0.5));
  npu_activation_descriptor act;
  act.m = 1;
  act.p = 3;
  k->configure_activation_data(act);
  return k;
}

}  // namespace kernel_test
