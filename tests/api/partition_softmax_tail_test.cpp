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

TEST(PartitionSoftmaxTail, TheConvolutionsAreTheSupportedPartAndTheSoftmaxTheOther) {
  using namespace bundled;
  uint32_t id = 0;
  ASSERT_EQ(zubrant_wyx_nn_init(&id), 0);
  ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
  ASSERT_EQ(append_bundled_network(id, [](const char*, int rc) { return rc; }, false), 0);
  const uint32_t last = kFirstLayer + 0x100 * (kLayerCount - 1);
  const float lo = 0.0f, hi = 6.0f;
  ASSERT_EQ(zubrant_wyx_nn_append_const_node(id, kMin, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&lo), 4), 0);
  ASSERT_EQ(zubrant_wyx_nn_append_const_node(id, kMax, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&hi), 4), 0);
  const shape s = output_shape();
  const input softmax_inputs[3] = {{last, 0}, {kMin, 0}, {kMax, 0}};
  const output softmax_outputs[3] = {tensor_output(1, s.h, s.w, s.d, 1), tensor_output(1, 1, 1, 1, 4),
                                     tensor_output(1, 1, 1, 1, 4)};
  ASSERT_EQ(zubrant_wyx_nn_append_node(id, kSoftmax, kQuantizedSoftmax, 0, softmax_inputs, 3, softmax_outputs, 3), 0);
  const input output_inputs[1] = {{kSoftmax, 0}};
  ASSERT_EQ(zubrant_wyx_nn_append_node(id, kOutputNode, kOpOutput, 0, output_inputs, 1, nullptr, 0), 0);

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
  const std::vector<ozm_nn_op_type> convs = {OZM_NN_OP_CONV2D, OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_CONV2D,
                                             OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_CONV2D};
  EXPECT_EQ(ops_of(*head), convs);
  EXPECT_EQ(ops_of(*tail), std::vector<ozm_nn_op_type>{OZM_NN_OP_SOFTMAX});
  head.reset();
  tail.reset();
  partition.reset();
  graph.reset();
  EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
}

}  // namespace
