// The bundled network of the tools converts, as prepare converts it, into
// convolution layers of the shapes its description gives; the larger form
// repeats its middle layers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../tools/bundled_network.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"

namespace {

TEST(BundledNetwork, ConvertsIntoItsConvolutionLayers) {
    uint32_t id = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&id), 0);
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
    EXPECT_EQ(append_bundled_network(id, [](const char*, int rc) { return rc; }), 0);
    wyx_graph_context* ctx = graph_id_table_lookup(id);
    ASSERT_NE(ctx, nullptr);
    std::unique_ptr<ozm_nn_graph> graph(create_graph(&ozm_nn_factory::get(), "test-graph", &ctx->nodes));
    ASSERT_NE(graph, nullptr);
    ozm_nn_graph_traverser_dftop order(*graph, TRAVERSE_OP);
    ASSERT_EQ(order.init(), 0u);
    ASSERT_EQ(order.count(), bundled::kLayerCount);
    const ozm_nn_op_type conv = OZM_NN_OP_CONV2D, dw = OZM_NN_OP_DEPTHWISE_CONV2D;
    const ozm_nn_op_type expected_ops[] = {conv, dw, conv, dw, conv, dw, conv};
    // 32x32x3 -> 16x16x16 (four times) -> 8x8x16 -> 8x8x32.
    const ozm_nn_tensor_shape s16 = {1, 16, 16, 16};
    const ozm_nn_tensor_shape expected_out[] = {s16, s16, s16, s16, s16, {1, 8, 8, 16}, {1, 8, 8, 32}};
    for (uint32_t i = 0; i < order.count(); ++i) {
        SCOPED_TRACE(i);
        ozm_nn_node_base* node = order[static_cast<int>(i)];
        EXPECT_EQ(node->op_type(), expected_ops[i]);
        ozm_nn_port_base* out = node->port(OZM_NN_PORT_OUTPUT, 0);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(out->tensor(), nullptr);
        EXPECT_EQ(out->tensor()->shape(), expected_out[i]);
    }
    const bundled::shape last = bundled::output_shape();
    EXPECT_EQ(last.h, 8u);
    EXPECT_EQ(last.d, 32u);
    // Twice the middle: first layer, middle, middle again, the last two.
    const std::vector<bundled::layer> doubled = bundled::layers(2);
    ASSERT_EQ(doubled.size(), 11u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(doubled[1 + i].depthwise, doubled[5 + i].depthwise) << i;
        EXPECT_TRUE(doubled[5 + i].middle) << i;
    }
    EXPECT_FALSE(doubled[9].middle);
    graph.reset();
    EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
}

}  // namespace
