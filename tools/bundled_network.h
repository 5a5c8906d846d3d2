// The network the tools hand to the graph API: a small MobileNet-style
// stack of quantised 8-bit layers on a 1x32x32x3 image, each a convolution
// or a depthwise convolution with int32 bias and a relu6-like output range:
//
//   conv 3x3 /2 3->16,
//   middle: depthwise 3x3 16, conv 1x1 16->16, depthwise 3x3 16, conv 1x1 16->16,
//   depthwise 3x3 /2 16, conv 1x1 16->32
//
// then one graph output. The middle layers keep their shape, so a larger
// network repeats them. Weights are fixed pseudo-random bytes, so every
// tool and test builds the same graph. Described once here.
#ifndef WYX_TOOLS_BUNDLED_NETWORK_H
#define WYX_TOOLS_BUNDLED_NETWORK_H

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <vector>

#include "zubrant_wyx_nn.h"

namespace bundled {

enum : uint32_t {
  kOpInput = 0,
  kOpOutput = 1,
  kOpSupernode = 180,           // Supernode_8x8p32to8
  kOpDepthwiseSupernode = 181,  // DepthwiseSupernode_8x8p32to8
  kPaddingSame = 1,
};

enum : uint32_t {
  kInputNode = 0x1000,
  kOutputNode = 0x1001,
  kFirstLayer = 0x2000,  // layer i is kFirstLayer + 0x100 * i; its constants follow it
};

// One layer: a convolution (depthwise or not) of a square window; a middle
// layer is repeated in a larger network.
struct layer {
  bool depthwise;
  uint32_t window, stride, out_channels;
  bool middle;
};

constexpr layer kLayers[] = {
    {false, 3, 2, 16, false},
    {true, 3, 1, 16, true},
    {false, 1, 1, 16, true},
    {true, 3, 1, 16, true},
    {false, 1, 1, 16, true},
    {true, 3, 2, 16, false},
    {false, 1, 1, 32, false},
};
constexpr uint32_t kLayerCount = sizeof kLayers / sizeof kLayers[0];

// The layers of the network whose middle layers appear `repeats` times.
inline std::vector<layer> layers(uint32_t repeats = 1) {
  std::vector<layer> list;
  size_t first_middle = 0;
  for (size_t i = 0; i < kLayerCount; ++i) {
    if (kLayers[i].middle && (i == 0 || !kLayers[i - 1].middle)) first_middle = list.size();
    list.push_back(kLayers[i]);
    if (kLayers[i].middle && (i + 1 == kLayerCount || !kLayers[i + 1].middle)) {
      const std::vector<layer> block(list.begin() + static_cast<std::ptrdiff_t>(first_middle), list.end());
      for (uint32_t r = 1; r < repeats; ++r) list.insert(list.end(), block.begin(), block.end());
    }
  }
  return list;
}
constexpr uint32_t kInputHeight = 32, kInputWidth = 32, kInputDepth = 3;

inline output tensor_output(uint32_t b, uint32_t h, uint32_t w, uint32_t d, uint32_t element_size) {
  output o;
  std::memset(&o, 0, sizeof o);
  o.rank = 4;
  o.max_sizes[0] = b;
  o.max_sizes[1] = h;
  o.max_sizes[2] = w;
  o.max_sizes[3] = d;
  o.elementsize = element_size;
  return o;
}

// Appends a constant node of sizes (b, h, w, d) holding `data`; the API's
// result.
inline int append_constant(uint32_t graph, uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d,
                           const std::vector<uint8_t>& data) {
  return zubrant_wyx_nn_append_const_node(graph, id, b, h, w, d, data.data(), static_cast<uint32_t>(data.size()));
}

// One float as a 1x1x1x1 constant node, the form of a range operand.
inline int append_scalar(uint32_t graph, uint32_t id, float v) {
  std::vector<uint8_t> bytes(sizeof v);
  std::memcpy(bytes.data(), &v, sizeof v);
  return append_constant(graph, id, 1, 1, 1, 1, bytes);
}

// Fixed pseudo-random bytes (a 32-bit linear congruential sequence).
inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t s = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return bytes;
}

// The shape of a layer's output, from the input's and the layers before it.
struct shape {
  uint32_t h, w, d;
};

inline shape output_of(const shape& in, const layer& l) {
  // SAME padding: ceil(size / stride).
  return {(in.h + l.stride - 1) / l.stride, (in.w + l.stride - 1) / l.stride, l.depthwise ? in.d : l.out_channels};
}

inline shape output_shape() {
  shape s{kInputHeight, kInputWidth, kInputDepth};
  for (const layer& l : kLayers) s = output_of(s, l);
  return s;
}

}  // namespace bundled

// Appends the network (its middle layers `repeats` times) to a graph in
// state 1 or 2 whose records keep their own copies of appended arrays
// (configuration "static nodes"), since the arrays here live only for the
// call; `report` is called with each step's name and result. Without
// `append_output` the last layer is left for the caller to consume.
// Returns the number of failed steps.
template <typename Report>
int append_bundled_network(uint32_t graph, Report report, bool append_output = true, uint32_t repeats = 1) {
  using namespace bundled;
  int failures = 0;
  auto constant = [&](const char* what, uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d,
                      const std::vector<uint8_t>& data) {
    failures += report(what, append_constant(graph, id, b, h, w, d, data)) != 0;
  };
  auto scalar = [&](const char* what, uint32_t id, float v) { failures += report(what, append_scalar(graph, id, v)) != 0; };

  const output image = tensor_output(1, kInputHeight, kInputWidth, kInputDepth, 1);
  failures += report("append: input", zubrant_wyx_nn_append_node(graph, kInputNode, kOpInput, 0, nullptr, 0,
                                                                 &image, 1)) != 0;
  shape in{kInputHeight, kInputWidth, kInputDepth};
  uint32_t producer = kInputNode;
  const std::vector<layer> stack = layers(repeats);
  for (uint32_t i = 0; i < stack.size(); ++i) {
    const layer& l = stack[i];
    const shape out = output_of(in, l);
    const uint32_t id = kFirstLayer + 0x100 * i;
    const uint32_t weights = id + 1, bias = id + 2, stride = id + 3;
    const uint32_t in_min = id + 4, in_max = id + 5, w_min = id + 6, w_max = id + 7;
    const uint32_t b_min = id + 8, b_max = id + 9, out_min = id + 10, out_max = id + 11;
    // Weights (window, window, input channels, output channels); a depthwise
    // layer's are (window, window, channels, 1).
    const uint32_t w_in = in.d, w_out = l.depthwise ? 1 : out.d;
    constant("append: weights", weights, l.window, l.window, w_in, w_out,
             pattern(size_t{l.window} * l.window * w_in * w_out, id));
    std::vector<uint8_t> bias_bytes(size_t{out.d} * 4, 0);
    for (uint32_t c = 0; c < out.d; ++c) {
      const int32_t v = static_cast<int32_t>(c * 37 % 201) - 100;
      std::memcpy(&bias_bytes[size_t{c} * 4], &v, 4);
    }
    constant("append: bias", bias, 1, 1, 1, out.d, bias_bytes);
    // The stride is the shape of its constant.
    constant("append: stride", stride, 1, l.stride, l.stride, 1, std::vector<uint8_t>(size_t{l.stride} * l.stride * 4));
    scalar("append: input minimum", in_min, 0.0f);
    scalar("append: input maximum", in_max, 6.0f);
    scalar("append: weight minimum", w_min, -1.0f);
    scalar("append: weight maximum", w_max, 1.0f);
    // The bias counts in steps of input scale x weight scale.
    const float bias_step = (6.0f / 255.0f) * (2.0f / 255.0f);
    scalar("append: bias minimum", b_min, -2147483648.0f * bias_step);
    scalar("append: bias maximum", b_max, 2147483647.0f * bias_step);
    scalar("append: output minimum", out_min, 0.0f);
    scalar("append: output maximum", out_max, 6.0f);

    const input inputs[12] = {{producer, 0}, {weights, 0}, {in_min, 0}, {in_max, 0}, {w_min, 0}, {w_max, 0},
                              {stride, 0},   {bias, 0},    {b_min, 0},  {b_max, 0},  {out_min, 0}, {out_max, 0}};
    const output outputs[3] = {tensor_output(1, out.h, out.w, out.d, 1), tensor_output(1, 1, 1, 1, 4),
                               tensor_output(1, 1, 1, 1, 4)};
    failures += report(l.depthwise ? "append: DepthwiseSupernode_8x8p32to8" : "append: Supernode_8x8p32to8",
                       zubrant_wyx_nn_append_node(graph, id, l.depthwise ? kOpDepthwiseSupernode : kOpSupernode,
                                                  kPaddingSame, inputs, 12, outputs, 3)) != 0;
    producer = id;
    in = out;
  }
  if (!append_output) {
    return failures;
  }
  const input output_inputs[1] = {{producer, 0}};
  failures += report("append: output",
                     zubrant_wyx_nn_append_node(graph, kOutputNode, kOpOutput, 0, output_inputs, 1, nullptr, 0)) != 0;
  return failures;
}

#endif
