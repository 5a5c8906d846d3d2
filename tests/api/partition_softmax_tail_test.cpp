// The bundled convolution stack ending in a quantised softmax, as prepare
// converts it: the partitioner cuts it into the convolutions the
// accelerator runs and the softmax left to the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../tools/bundled_network.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "compiler/ozm_nn_partition.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_node_base.h"

namespace {

constexpr uint32_t kQuantizedSoftmax = 119;
constexpr uint32_t kSoftmax = 0x3000, kMin = 0x3001, kMax = 0x3002;

// The op types of a graph's operation nodes in breadth-first order.
std::vector<ozm_nn_op_type> ops_of(ozm_nn_graph& g) {
  ozm_nn_graph_traverser_top order(g, 1);
  EXPECT_EQ(order.init(), 0u);
  std::vector<ozm_nn_op_type> ops;
  for (ozm_nn_node_base* n : order) ops.push_back(n->op_type());
  return ops;
}

// A graph of the API: the bundled stack, a quantised softmax of its last
// layer, the output.
uint32_t softmax_network() {
  using namespace bundled;
  uint32_t id = 0;
  EXPECT_EQ(zubrant_wyx_nn_init(&id), 0);
  int failures = zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0) != 0;
  failures += append_bundled_network(id, [](const char*, int rc) { return rc; }, false);
  const uint32_t last = kFirstLayer + 0x100 * (kLayerCount - 1);
  const float lo = 0.0f, hi = 6.0f;
  failures += zubrant_wyx_nn_append_const_node(id, kMin, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&lo), 4) != 0;
  failures += zubrant_wyx_nn_append_const_node(id, kMax, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&hi), 4) != 0;
  const shape s = output_shape();
  const input softmax_inputs[3] = {{last, 0}, {kMin, 0}, {kMax, 0}};
  const output softmax_outputs[3] = {tensor_output(1, s.h, s.w, s.d, 1), tensor_output(1, 1, 1, 1, 4),
                                     tensor_output(1, 1, 1, 1, 4)};
  failures +=
      zubrant_wyx_nn_append_node(id, kSoftmax, kQuantizedSoftmax, 0, softmax_inputs, 3, softmax_outputs, 3) != 0;
  const input output_inputs[1] = {{kSoftmax, 0}};
  failures += zubrant_wyx_nn_append_node(id, kOutputNode, kOpOutput, 0, output_inputs, 1, nullptr, 0) != 0;
  EXPECT_EQ(failures, 0);
  return id;
}

zubrant_wyx_nn_tensordef tensor(uint32_t h, uint32_t w, uint32_t d, std::vector<uint8_t>& bytes) {
  zubrant_wyx_nn_tensordef t{};
  t.batches = 1;
  t.height = h;
  t.width = w;
  t.depth = d;
  t.data = bytes.data();
  t.dataLen = static_cast<uint32_t>(bytes.size());
  t.data_valid_len = t.dataLen;
  return t;
}

TEST(PartitionSoftmaxTail, TheConvolutionsAreTheSupportedPartAndTheSoftmaxTheOther) {
  const uint32_t id = softmax_network();

  wyx_graph_context* ctx = graph_id_table_lookup(id);
  ASSERT_NE(ctx, nullptr);
  std::unique_ptr<ozm_nn_graph> graph(create_graph(&ozm_nn_factory::get(), "name", &ctx->nodes));
  ASSERT_NE(graph, nullptr);
  std::unique_ptr<ozm_nn_partition> partition(ozm_nn_factory::get().create_partition());
  ASSERT_NE(partition, nullptr);
  ASSERT_EQ(partition->init(*graph), 0u);
  std::vector<ozm_nn_partition_item> items;
  EXPECT_EQ(partition->partition(items), 7u);
  ASSERT_FALSE(partition->supported());
  ASSERT_EQ(partition->partition(items), 0u);
  ASSERT_EQ(items.size(), 2u);
  std::unique_ptr<ozm_nn_graph> head(items[0].graph), tail(items[1].graph);
  EXPECT_TRUE(items[0].supported);
  EXPECT_FALSE(items[1].supported);
  EXPECT_EQ(head->name(), "name_sub0");
  EXPECT_EQ(tail->name(), "name_sub1");
  std::vector<ozm_nn_op_type> convs;
  for (const bundled::layer& l : bundled::kLayers) convs.push_back(l.depthwise ? OZM_NN_OP_DEPTHWISE_CONV2D : OZM_NN_OP_CONV2D);
  EXPECT_EQ(ops_of(*head), convs);
  EXPECT_EQ(ops_of(*tail), std::vector<ozm_nn_op_type>{OZM_NN_OP_SOFTMAX});
  head.reset();
  tail.reset();
  partition.reset();
  graph.reset();
  EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
}

TEST(PartitionSoftmaxTail, PreparesWithTheSoftmaxOnTheCpuAndExecutes) {
  using namespace bundled;
  const uint32_t id = softmax_network();
  ASSERT_EQ(zubrant_wyx_nn_prepare(id), 0);
  std::vector<uint8_t> image = pattern(size_t{kInputHeight} * kInputWidth * kInputDepth, 7);
  const shape s = output_shape();
  std::vector<uint8_t> result(size_t{s.h} * s.w * s.d, 0xAB);
  const zubrant_wyx_nn_tensordef in = tensor(kInputHeight, kInputWidth, kInputDepth, image);
  zubrant_wyx_nn_tensordef out = tensor(s.h, s.w, s.d, result);
  ASSERT_EQ(zubrant_wyx_nn_execute_new(id, &in, 1, &out, 1), 0);
  EXPECT_EQ(out.height, s.h);
  EXPECT_EQ(out.width, s.w);
  EXPECT_EQ(out.depth, s.d);
  EXPECT_EQ(out.data_valid_len, result.size());
  // Each pixel's softmax over its channels sums to one: 255 in 8 bits, up
  // to the rounding of each of the 32 channels.
  for (uint32_t p = 0; p < s.h * s.w; ++p) {
    uint32_t sum = 0;
    for (uint32_t c = 0; c < s.d; ++c) sum += result[p * s.d + c];
    ASSERT_NEAR(static_cast<double>(sum), 255.0, 32.0) << p;
  }
  EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
}

}  // namespace
