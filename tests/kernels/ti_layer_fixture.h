/*
 * Turns a short positional description of a per-channel layer into a fully configured kernel.
 * configure() fills in descriptors, stride, dilation, padding, activation and algorithm words, and
 * make_ti() builds a kernel of any type of the family and passes it through configure(). Tiling
 * parameters and memory addresses are left to the caller.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conv_layer_fixture.h"
#include "kernels/npu_ti_kernel.h"

// A per-channel layer in the compact form the tests write it in, configured
// as the pool, depthwise and resize targets configure their kernels.
namespace kernel_test {

struct ti_layer {
  uint32_t in_x, in_y, ni;
  uint32_t out_x, out_y;
  uint32_t k_x, k_y;
  uint32_t stride = 1;
  uint32_t pad = 0;
  npu_quantization_type quant = NPU_QUANT_TF8;
  bool bias = false;
  uint32_t dilation = 1;
};

inline void configure(npu_ti_kernel& k, const ti_layer& l,
                      npu_activation_type activation = NPU_ACTIVATION_RELU) {
  k.config_data(NPU_DATA_INPUT, tensor(l.in_x, l.in_y, l.ni, 1, l.quant, -128, 0.5));
  // The channels go into the last argument here, with 1 before it, the reverse of the input and
  // output.
  k.config_data(NPU_DATA_WEIGHT, tensor(l.k_x, l.k_y, 1, l.ni, l.quant, -3, 0.25));
  if (l.bias) {
    // The scale is the product of the input and weight scales: 0.5 x 0.25 = 0.125.
    k.config_data(NPU_DATA_BIAS, tensor(1, 1, 1, l.ni, NPU_QUANT_TF32, 0, 0.125));
  }
  k.config_data(NPU_DATA_OUTPUT, tensor(l.out_x, l.out_y, l.ni, 1, l.quant, -7, 1.0));
  k.configure_stride(l.stride, l.stride);
  k.configure_dilation(l.dilation, l.dilation);
  k.configure_padding(l.pad, l.pad, NPU_PADDING_ZERO);
  npu_activation_descriptor act;
  act.type = activation;
  act.m = 1234;
  act.p = 17;
  act.k = 9;
  k.configure_activation_data(act);
  k.set_algo_config(NPU_ALGO_CONFIG_0, 1);
  k.set_algo_config(NPU_ALGO_CONFIG_1, 0);
}

template <typename Kernel, typename... Args>
std::unique_ptr<Kernel> make_ti(const ti_layer& l, Args&&... args) {
  auto k = std::make_unique<Kernel>(std::forward<Args>(args)...);
  configure(*k, l);
  return k;
}

}  // namespace kernel_test
