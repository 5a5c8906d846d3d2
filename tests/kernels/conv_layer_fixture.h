#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "kernels/npu_kernel_conv_loopc_tnti_kxky.h"

// A convolution layer in the compact form the tests write it in, and the
// loop-B and loop-C kernels a convolution target would configure for it.
namespace kernel_test {

struct conv_layer {
  uint32_t in_x, in_y, in_ni;
  uint32_t out_x, out_y, out_no;
  uint32_t k_x, k_y;
  uint32_t stride, pad;
  npu_quantization_type quant = NPU_QUANT_TF8;
};

// The 32-channel blocked layout of an x by y by ni map as a producer fixes
// it for its consumer: no room behind the data.
inline npu_data_layout_descriptor blocked_layout(uint32_t x, uint32_t y, uint32_t ni) {
  npu_data_layout_descriptor l{};
  l.dim_count = 4;
  l.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  l.dims[1] = {NPU_DIM_X, x, 0, 0};
  l.dims[2] = {NPU_DIM_NI, (ni + 31) / 32, 0, 0};
  l.dims[3] = {NPU_DIM_Y, y, 0, 0};
  return l;
}

inline npu_tensor_descriptor tensor(uint32_t x, uint32_t y, uint32_t ni, uint32_t no,
                                    npu_quantization_type q, int32_t offset, double delta) {
  npu_tensor_descriptor d;
  d.x = x;
  d.y = y;
  d.ni = ni;
  d.no = no;
  d.quant = q;
  d.offset = offset;
  d.delta = delta;
  return d;
}

// Configures the kernel in the target's order: items, padding and stride,
// activation, the algorithm words. Buffers are "$_1" (input), "$_2"
// (weights), "$_3" (bias) and "$_4" (output).
inline void configure(npu_kernel_conv& k, const conv_layer& l) {
  k.config_data(NPU_DATA_INPUT, tensor(l.in_x, l.in_y, l.in_ni, 1, l.quant, -128, 0.5));
  k.config_data(NPU_DATA_WEIGHT, tensor(l.k_x, l.k_y, l.in_ni, l.out_no, l.quant, -3, 0.25));
  k.config_data(NPU_DATA_BIAS, tensor(1, 1, 1, l.out_no, NPU_QUANT_TF32, 0, 0.125));
  k.config_data(NPU_DATA_OUTPUT, tensor(l.out_x, l.out_y, l.out_no, 1, l.quant, -7, 1.0));
  k.configure_padding(l.pad, l.pad, NPU_PADDING_ZERO);
  k.configure_stride(l.stride, l.stride);
  npu_activation_descriptor act;
  act.type = NPU_ACTIVATION_RELU;
  act.m = 1234;
  act.p = 17;
  act.k = 9;
  k.configure_activation_data(act);
  k.set_algo_config(NPU_ALGO_CONFIG_0, 1);
  k.set_algo_config(NPU_ALGO_CONFIG_1, 0);
}

// Memory placement as the target's memory planning hands it over.
inline void place(npu_kernel& k, uint32_t out_channels) {
  const char* symbols[] = {"$_1", "$_2", "$_3", "", "$_4", ""};
  const uint32_t addrs[] = {0x1000, 0x20000, 0x30000, 0, 0x40000, 0};
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    npu_mem_info m;
    m.addr = addrs[i];
    m.addr_symbol = symbols[i];
    m.channel_count = i == NPU_DATA_OUTPUT ? out_channels : 0;
    k.config_data_mem_info(static_cast<npu_data_type>(i), m);
  }
}

// Any convolution-family kernel, configured for the layer.
template <class Kernel>
std::unique_ptr<Kernel> make_kernel(const conv_layer& l, const std::string& name = "conv1") {
  auto k = std::make_unique<Kernel>(name);
  configure(*k, l);
  return k;
}

// A deconvolution kernel as its target configures it: the layer's stride
// is the deconvolution stride, the crop window the whole output.
template <class Kernel>
std::unique_ptr<Kernel> make_deconv(const conv_layer& l) {
  auto k = make_kernel<Kernel>(l, "deconv1");
  k->config_cropping_window(0, static_cast<int32_t>(l.out_x), 0, static_cast<int32_t>(l.out_y));
  return k;
}

inline std::unique_ptr<npu_kernel_conv_loopb_tnti> make_loopb(const conv_layer& l,
                                                              const std::string& name = "conv1") {
  auto k = std::make_unique<npu_kernel_conv_loopb_tnti>(name);
  configure(*k, l);
  return k;
}

inline std::unique_ptr<npu_kernel_conv_loopc_tnti_kxky> make_loopc(
    const conv_layer& l, const std::string& name = "conv1") {
  auto k = std::make_unique<npu_kernel_conv_loopc_tnti_kxky>(name);
  configure(*k, l);
  return k;
}

}  // namespace kernel_test
