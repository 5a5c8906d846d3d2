#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conv_layer_fixture.h"  // same folder: the benchmarks include it too
#include "kernels/npu_kernel_pool.h"

// A pool or scaling layer in the compact form the tests write it in, and
// the kernel its target would configure for it.
namespace kernel_test {

struct pool_layer {
  npu_op_type op;
  uint32_t in_x, in_y, ni;
  uint32_t out_x, out_y;
  uint32_t k_x, k_y;
  uint32_t stride, pad;
  bool bias = false;
  bool coeff = false;  // per-channel slopes: a PReLU
  npu_quantization_type quant = NPU_QUANT_TF8;
  bool avg_mode = false;
};

// Items, padding and stride, activation and algorithm words in the
// target's order. MAX_POOL carries its window in a weight descriptor as
// the PReLU target does. Activation: PReLU with slopes, else ReLU, m 1234,
// p 17, k 9. The output is signed, the input not.
inline std::unique_ptr<npu_kernel_pool> make_pool(const pool_layer& l,
                                                  const std::string& name = "pool1") {
  auto k = std::make_unique<npu_kernel_pool>(name, l.op);
  k->set_avg_mode(l.avg_mode);
  k->config_data(NPU_DATA_INPUT, tensor(l.in_x, l.in_y, l.ni, 1, l.quant, -128, 0.5));
  k->config_data(NPU_DATA_WEIGHT, tensor(l.k_x, l.k_y, 1, l.ni, NPU_QUANT_TF8, -3, 0.25));
  if (l.bias) {
    k->config_data(NPU_DATA_BIAS, tensor(1, 1, 1, l.ni, NPU_QUANT_TF32, 0, 0.125));
  }
  if (l.coeff) {
    k->config_data(NPU_DATA_COEFF, tensor(1, 1, l.ni, 1, NPU_QUANT_TF16, 0, 1.0 / 32768));
  }
  npu_tensor_descriptor out = tensor(l.out_x, l.out_y, l.ni, 1, l.quant, -7, 1.0);
  out.is_signed = true;
  k->config_data(NPU_DATA_OUTPUT, out);
  k->configure_padding(l.pad, l.pad, NPU_PADDING_ZERO);
  k->configure_stride(l.stride, l.stride);
  npu_activation_descriptor act;
  act.type = l.coeff ? NPU_ACTIVATION_PRELU : NPU_ACTIVATION_RELU;
  act.m = 1234;
  act.p = 17;
  act.k = 9;
  k->configure_activation_data(act);
  k->set_algo_config(NPU_ALGO_CONFIG_0, 1);
  k->set_algo_config(NPU_ALGO_CONFIG_1, 0);
  return k;
}

// Memory placement: "$_1" input, "$_2" weights, "$_3" bias, "$_5" slopes,
// "$_4" output.
inline void place_pool(npu_kernel& k) {
  const char* symbols[] = {"$_1", "$_2", "$_3", "$_5", "$_4", ""};
  const uint32_t addrs[] = {0x1000, 0x20000, 0x30000, 0x50000, 0x40000, 0};
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    npu_mem_info m;
    m.addr = addrs[i];
    m.addr_symbol = symbols[i];
    k.config_data_mem_info(static_cast<npu_data_type>(i), m);
  }
}

}  // namespace kernel_test
