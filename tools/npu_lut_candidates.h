#pragma once

// The candidate kernels a layer of the built-in performance tables is
// searched with, configured from the layer's table key the way the layer's
// target configures them, and the search that turns a layer into a row.
// Shared by the table generator, the test that replays every row and the
// benchmark of the lookup.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernels/npu_kernel.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "kernels/npu_kernel_conv_loopc_tnti_kxky.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"
#include "kernels/npu_kernel_deconv_loopc_tnti.h"
#include "kernels/npu_kernel_eltwise.h"
#include "kernels/npu_kernel_pool.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "npu_lut_layers.h"
#include "targets/npu_hash_key.h"
#include "targets/npu_lut_param.h"
#include "targets/npu_perf_model.h"
#include "targets/npu_perf_model_lut.h"

namespace npu_lut {

// Quantisation words of the layers' data: input << 6 | weight << 3 | output.
constexpr uint64_t quant_word(npu_quantization_type in, npu_quantization_type weight,
                              npu_quantization_type out) {
  return uint64_t{in} << 6 | uint64_t{weight} << 3 | uint64_t{out};
}

// Each layer is tuned for 8-bit data, for 8-bit data with 16-bit weights
// (the form per-channel weights take once they are requantised to one
// scale, as frameworks' post-training quantisation hands convolutions
// over), for 16-bit data, and for 8-bit data with a 16-bit result, in that
// order: the commoner forms first, so that a table whose rows of a kind
// run out before the last form keeps those.
struct quant_variant {
  npu_quantization_type data, weight, out;
};
constexpr quant_variant kQuantVariants[] = {
    {NPU_QUANT_TF8, NPU_QUANT_TF8, NPU_QUANT_TF8},
    {NPU_QUANT_TF8, NPU_QUANT_TF16, NPU_QUANT_TF8},
    {NPU_QUANT_TF16, NPU_QUANT_TF16, NPU_QUANT_TF16},
    {NPU_QUANT_TF8, NPU_QUANT_TF8, NPU_QUANT_TF16},
};

inline npu_op_info op_info_of(const layer& l, const quant_variant& q) {
  npu_op_info o;
  o.op = l.op;
  o.input[0] = l.in_x;
  o.input[1] = l.in_y;
  o.input[2] = l.in_c;
  o.output[0] = l.out_x;
  o.output[1] = l.out_y;
  o.output[2] = l.out_c;
  o.stride[0] = l.stride_x;
  o.stride[1] = l.stride_y;
  o.padding[0] = l.pad_x;
  o.padding[1] = l.pad_y;
  if (l.op == NPU_OP_ELEMENTWISE_ADD) {
    o.quant = quant_word(q.data, NPU_QUANT_FLOAT, q.out);
    return o;
  }
  o.kernel[0] = l.k_x;
  o.kernel[1] = l.k_y;
  if (l.op == NPU_OP_MAX_POOL || l.op == NPU_OP_AVERAGE_POOL || l.op == NPU_OP_SCALING) {
    // The pool targets' window weights in 8 bits whatever the data:
    // [1, height, width, channels], or for scaling one window per output
    // channel, [channels, height, width, 1], which the kernel reports
    // with the channel counts exchanged.
    o.kernel[2] = l.in_c;
    o.kernel[3] = 1;
    o.quant = quant_word(q.data, NPU_QUANT_TF8, q.out);
    return o;
  }
  if (l.op == NPU_OP_DECONV) {
    // The kernel runs stride-1 convolutions of the phases and reports
    // that stride.
    o.stride[0] = 1;
    o.stride[1] = 1;
  }
  o.kernel[2] = l.in_c;
  o.kernel[3] = l.op == NPU_OP_DEPTHWISE ? 1 : l.out_c;
  o.quant = quant_word(q.data, q.weight, q.out);
  if (l.op == NPU_OP_DEPTHWISE) {
    o.quant |= uint64_t{l.dilation} << 56 | uint64_t{l.dilation} << 48;
  }
  return o;
}

inline npu_tensor_descriptor descriptor(uint32_t x, uint32_t y, uint32_t ni, uint32_t no, uint64_t kind,
                                        int32_t offset, double delta) {
  npu_tensor_descriptor d;
  d.x = x;
  d.y = y;
  d.ni = ni;
  d.no = no;
  d.quant = static_cast<npu_quantization_type>(kind & 7);
  d.is_signed = false;
  d.offset = offset;
  d.delta = delta;
  return d;
}

// The parts every target configures after the data items.
template <typename Kernel>
void finish(Kernel& k, const npu_op_info& o, npu_padding_type padding = NPU_PADDING_ZERO) {
  k.configure_padding(o.padding[0], o.padding[1], padding);
  k.configure_stride(o.stride[0], o.stride[1]);
  npu_activation_descriptor act;
  act.type = NPU_ACTIVATION_RELU;
  act.m = 1 << 14;
  act.p = 20;
  k.configure_activation_data(act);
  k.set_algo_config(NPU_ALGO_CONFIG_0, 1);
  k.set_algo_config(NPU_ALGO_CONFIG_1, 0);
}

template <typename Kernel>
std::unique_ptr<npu_kernel> convolution(const npu_op_info& o, const std::string& name) {
  auto k = std::make_unique<Kernel>(name);
  const uint64_t in = o.quant >> 6, w = o.quant >> 3, out = o.quant;
  k->config_data(NPU_DATA_INPUT, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -128, 0.5));
  k->config_data(NPU_DATA_WEIGHT,
                 descriptor(o.kernel[0], o.kernel[1], o.kernel[2], o.kernel[3], w, -127, 0.0078125));
  k->config_data(NPU_DATA_BIAS, descriptor(1, 1, 1, o.kernel[3], NPU_QUANT_TF32, 0, 0.00390625));
  k->config_data(NPU_DATA_OUTPUT, descriptor(o.output[0], o.output[1], o.output[2], 1, out, -128, 0.25));
  finish(*k, o);
  return std::unique_ptr<npu_kernel>(std::move(k));
}

// A transposed convolution as the deconvolution target configures it. The
// tables' deconvolutions have a kernel as large as their stride and no
// padding (U-Net's 2x2 stride-2 up-convolutions), so the kernels' full
// output is the layer's, nothing is cropped, and the stride is the output
// over the input.
template <typename Kernel>
std::unique_ptr<npu_kernel> deconvolution(const npu_op_info& o, const std::string& name) {
  npu_op_info conv = o;
  conv.stride[0] = o.input[0] == 0 ? 0 : o.output[0] / o.input[0];
  conv.stride[1] = o.input[1] == 0 ? 0 : o.output[1] / o.input[1];
  std::unique_ptr<npu_kernel> k = convolution<Kernel>(conv, name);
  static_cast<Kernel&>(*k).config_cropping_window(0, static_cast<int32_t>(o.output[0]), 0,
                                                  static_cast<int32_t>(o.output[1]));
  return k;
}

inline std::unique_ptr<npu_kernel> addition(const npu_op_info& o, const std::string& name) {
  auto k = std::make_unique<npu_kernel_eltwise>(name, NPU_OP_ELEMENTWISE_ADD);
  const uint64_t in = o.quant >> 6, out = o.quant;
  k->config_data(NPU_DATA_INPUT, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -128, 0.5));
  k->config_data(NPU_DATA_INPUT2, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -120, 0.25));
  k->config_data(NPU_DATA_OUTPUT, descriptor(o.output[0], o.output[1], o.output[2], 1, out, -128, 0.5));
  k->set_coeff(1.0f, 1.0f);
  finish(*k, o);
  return std::unique_ptr<npu_kernel>(std::move(k));
}

inline std::unique_ptr<npu_kernel> depthwise(const npu_op_info& o, const std::string& name) {
  auto k = std::make_unique<npu_ti_kernel_depthwise_conv>(name);
  const uint64_t in = o.quant >> 6, w = o.quant >> 3, out = o.quant;
  const uint32_t dilation = static_cast<uint32_t>(o.quant >> 56);
  k->config_data(NPU_DATA_INPUT, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -128, 0.5));
  // The per-channel weights [channels, height, width, 1].
  k->config_data(NPU_DATA_WEIGHT,
                 descriptor(o.kernel[0], o.kernel[1], o.kernel[3], o.kernel[2], w, -127, 0.0078125));
  k->config_data(NPU_DATA_BIAS, descriptor(1, 1, 1, o.kernel[2], NPU_QUANT_TF32, 0, 0.00390625));
  k->config_data(NPU_DATA_OUTPUT, descriptor(o.output[0], o.output[1], o.output[2], 1, out, -128, 0.25));
  k->configure_dilation(dilation, dilation);
  finish(*k, o);
  return std::unique_ptr<npu_kernel>(std::move(k));
}

// Max pools pad with their own mode; average pools here have no padding.
template <typename Kernel, typename... Args>
std::unique_ptr<npu_kernel> pool(const npu_op_info& o, npu_padding_type padding, double scale,
                                 Args&&... args) {
  auto k = std::make_unique<Kernel>(std::forward<Args>(args)...);
  const uint64_t in = o.quant >> 6, out = o.quant;
  k->config_data(NPU_DATA_INPUT, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -128, 0.5));
  k->config_data(NPU_DATA_WEIGHT,
                 descriptor(o.kernel[0], o.kernel[1], o.kernel[2], o.kernel[3], NPU_QUANT_TF8, 0, scale));
  k->config_data(NPU_DATA_OUTPUT, descriptor(o.output[0], o.output[1], o.output[2], 1, out, -128, 0.5));
  finish(*k, o, padding);
  return std::unique_ptr<npu_kernel>(std::move(k));
}

// The average pool that leaves the padding out of its divisor.
inline std::unique_ptr<npu_kernel> scaling_pool(const npu_op_info& o, const std::string& name) {
  auto k = std::make_unique<npu_kernel_pool>(name, NPU_OP_SCALING);
  const uint64_t in = o.quant >> 6, out = o.quant;
  k->config_data(NPU_DATA_INPUT, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -128, 0.5));
  k->config_data(NPU_DATA_WEIGHT,
                 descriptor(o.kernel[0], o.kernel[1], o.kernel[3], o.kernel[2], NPU_QUANT_TF8, 0, 1.0 / 36));
  k->config_data(NPU_DATA_OUTPUT, descriptor(o.output[0], o.output[1], o.output[2], 1, out, -128, 0.5));
  k->set_avg_mode(true);
  finish(*k, o);
  return std::unique_ptr<npu_kernel>(std::move(k));
}

// A resize: an upscaling scaling layer. Its window tells the corner rule:
// 3x3 windows are those of aligned corners.
inline std::unique_ptr<npu_kernel> resize(const npu_op_info& o, const std::string& name) {
  auto k = std::make_unique<npu_ti_kernel_resize>(name);
  const uint64_t in = o.quant >> 6, out = o.quant;
  const bool single = o.input[0] == 1 && o.input[1] == 1;
  const bool align = o.kernel[0] == 3;
  const uint32_t rates = (o.output[0] / o.input[0]) * (o.output[1] / o.input[1]);
  const double scale = single ? 1.0 : align || rates > 128 ? 1.0 / 128 : 1.0 / rates;
  k->config_data(NPU_DATA_INPUT, descriptor(o.input[0], o.input[1], o.input[2], 1, in, -128, 0.5));
  k->config_data(NPU_DATA_OUTPUT, descriptor(o.output[0], o.output[1], o.output[2], 1, out, -128, 0.5));
  k->config_data(NPU_DATA_WEIGHT,
                 descriptor(o.kernel[0], o.kernel[1], o.kernel[3], o.kernel[2], NPU_QUANT_TF8, 0, scale));
  k->configure_align_corners(align);
  finish(*k, o);
  return std::unique_ptr<npu_kernel>(std::move(k));
}

inline bool is_upscale(const npu_op_info& o) {
  return o.output[0] > o.input[0] || o.output[1] > o.input[1];
}

// The candidates of the layer's target, in its order; none for the kinds
// whose kernels are not part of this build yet.
inline std::vector<std::unique_ptr<npu_kernel>> candidates(const npu_op_info& o,
                                                           const std::string& name = "layer") {
  std::vector<std::unique_ptr<npu_kernel>> out;
  switch (o.op) {
    case NPU_OP_CONVOLUTION:
      out.push_back(convolution<npu_kernel_conv_loopb_tnti>(o, name));
      out.push_back(convolution<npu_kernel_conv_loopc_tnti_kxky>(o, name));
      break;
    case NPU_OP_DECONV:
      out.push_back(deconvolution<npu_kernel_deconv_loopb_tnti>(o, name));
      out.push_back(deconvolution<npu_kernel_deconv_loopc_tnti>(o, name));
      out.push_back(deconvolution<npu_kernel_deconv_loopb_tnti_numkxky>(o, name));
      break;
    case NPU_OP_ELEMENTWISE_ADD:
      out.push_back(addition(o, name));
      break;
    case NPU_OP_DEPTHWISE:
      out.push_back(depthwise(o, name));
      break;
    case NPU_OP_MAX_POOL:
      out.push_back(pool<npu_ti_kernel_max_pool>(o, NPU_PADDING_CUSTOM, 1.0, name));
      break;
    case NPU_OP_SCALING:
      out.push_back(is_upscale(o) ? resize(o, name) : scaling_pool(o, name));
      break;
    case NPU_OP_AVERAGE_POOL:
      out.push_back(pool<npu_ti_kernel_avg_pool>(o, NPU_PADDING_ZERO,
                                                 1.0 / (static_cast<double>(o.kernel[0]) * o.kernel[1]), name,
                                                 NPU_OP_AVERAGE_POOL));
      break;
    default:
      break;
  }
  return out;
}

// Whether the row is a hit its kernel accepts: the stored values alone, on
// fresh candidates, must pass the kernel's check. (The search applies each
// tiling over what the previous one left, so a winner's viability could
// rest on keys its own tiling does not name.)
inline bool replays(const npu_lut_param& row) {
  // Without x-tiling the table serves only slices that fit the width.
  if (!npu_perf_model_lut::covers_output(row.values[NPU_PARAM_XOUT_SLICE], row.op_info.output[0])) {
    return false;
  }
  for (const std::unique_ptr<npu_kernel>& k : candidates(row.op_info)) {
    if (static_cast<uint32_t>(k->get_implementation_id()) != row.implementation_id) {
      continue;
    }
    for (uint32_t key = 0; key < npu_param_key_count; ++key) {
      k->set_param(key, row.values[key]);
    }
    return k->initialize(false) == 0;
  }
  return false;
}

// Any candidate of the layer's target may win a search.
constexpr int32_t kAnyImplementation = -2;

// The full search over the layer's candidates, or over those of
// implementation `only` alone; false when no such candidate has a viable
// tiling (or the kind has no candidates), or when the winner does not
// replay from its row.
inline bool tune(const npu_op_info& o, npu_perf_model& model, npu_lut_param& row,
                 int32_t only = kAnyImplementation) {
  std::vector<std::unique_ptr<npu_kernel>> kernels = candidates(o);
  if (only != kAnyImplementation) {
    kernels.erase(std::remove_if(kernels.begin(), kernels.end(),
                                 [only](const std::unique_ptr<npu_kernel>& k) {
                                   return k->get_implementation_id() != only;
                                 }),
                  kernels.end());
  }
  model.reset();
  for (const std::unique_ptr<npu_kernel>& k : kernels) {
    model.register_kernel(*k);
  }
  if (kernels.empty() || model.run(false, -1) != 0) {
    return false;
  }
  const npu_perf_result* best = model.get_best(-1);
  row = npu_lut_param{};
  // A row is only of use under the key the layer's kernel reports.
  if (best == nullptr || best->kernel->get_op_info(row.op_info) != 0 ||
      !(npu_hash_key(row.op_info) == npu_hash_key(o))) {
    model.reset();
    return false;
  }
  row.implementation_id = static_cast<uint32_t>(best->kernel->get_implementation_id());
  for (uint32_t& v : row.values) {
    v = npu_param_unset;
  }
  for (const npu_param_value& p : best->params) {
    if (p.key < npu_param_key_count) {
      row.values[p.key] = p.value;
    }
  }
  model.reset();
  return replays(row);
}

}  // namespace npu_lut
