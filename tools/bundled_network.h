// The small network the tools hand to the graph API: a 1x8x8x3 unsigned
// 8-bit input, a quantised relu with its range constants (0 to 6) and one
// graph output of the relu's data. Described once here so that every tool
// builds the same graph.
#ifndef WYX_TOOLS_BUNDLED_NETWORK_H
#define WYX_TOOLS_BUNDLED_NETWORK_H

#include <cstdint>
#include <cstring>

#include "zubrant_wyx_nn.h"

namespace bundled {

enum : uint32_t {
  kInputNode = 0x1000,
  kMinNode = 0x2000,
  kMaxNode = 0x2001,
  kReluNode = 0x3000,
  kOutputNode = 0x4000,
  kOpInput = 0,
  kOpOutput = 1,
  kOpQuantizedRelu8 = 21,
};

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

}  // namespace bundled

// Appends the network to a graph in state 1 or 2 whose records keep their
// own copies of appended arrays (configuration "static nodes"), since the
// arrays here live only for the call; `report` is called with each step's
// name and result. Returns the number of failed steps.
template <typename Report>
int append_bundled_network(uint32_t graph, Report report) {
  using namespace bundled;
  const output image = tensor_output(1, 8, 8, 3, 1);
  const output scalar = tensor_output(1, 1, 1, 1, 4);
  const float range_min = 0.0f;
  const float range_max = 6.0f;
  const input relu_inputs[3] = {{kInputNode, 0}, {kMinNode, 0}, {kMaxNode, 0}};
  // The relu's outputs are its data and its range; only the data leaves the
  // graph (an operation node's range travels with its output tensor).
  const output relu_outputs[3] = {image, scalar, scalar};
  const input output_inputs[1] = {{kReluNode, 0}};

  int failures = 0;
  failures += report("append: input",
                     zubrant_wyx_nn_append_node(graph, kInputNode, kOpInput, 0, nullptr, 0, &image, 1)) != 0;
  failures += report("append: range minimum",
                     zubrant_wyx_nn_append_const_node(graph, kMinNode, 1, 1, 1, 1,
                                                      reinterpret_cast<const uint8_t*>(&range_min),
                                                      sizeof range_min)) != 0;
  failures += report("append: range maximum",
                     zubrant_wyx_nn_append_const_node(graph, kMaxNode, 1, 1, 1, 1,
                                                      reinterpret_cast<const uint8_t*>(&range_max),
                                                      sizeof range_max)) != 0;
  failures += report("append: QuantizedRelu_8",
                     zubrant_wyx_nn_append_node(graph, kReluNode, kOpQuantizedRelu8, 0, relu_inputs, 3,
                                                relu_outputs, 3)) != 0;
  failures += report("append: output",
                     zubrant_wyx_nn_append_node(graph, kOutputNode, kOpOutput, 0, output_inputs, 1, nullptr, 0)) != 0;
  return failures;
}

#endif
