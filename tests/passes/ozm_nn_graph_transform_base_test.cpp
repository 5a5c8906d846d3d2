#include "passes/ozm_nn_graph_transform_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_tensor_base.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;

// The primitives on their own, through a pass that rewrites nothing.
class primitives : public ozm_nn_graph_transform_base {
public:
    primitives() : ozm_nn_graph_transform_base(ozm_nn_factory::get(), "primitives") {}
    uint32_t transform(ozm_nn_graph_base&, ozm_nn_graph_matcher&, bool&) override { return 0; }
};

using lines = std::vector<std::string>;

ozm_nn_port_base* in_port(ozm_nn_node_base* n, int i) { return n->port(OZM_NN_PORT_INPUT, i); }
ozm_nn_port_base* out_port(ozm_nn_node_base* n, int i) { return n->port(OZM_NN_PORT_OUTPUT, i); }

TEST(ozm_nn_graph_transform_base, remove_node_removes_every_edge) {
    primitives p;
    pass_graph g({"in: INPUT", "r: RELU(in)", "a: MAXPOOL(r)", "b: AVGPOOL(r)", "c: ELEMENTWISE_ADD(r, r)"});
    EXPECT_EQ(0u, p.remove_node(g.graph(), g.node("r")));
    EXPECT_EQ((lines{"in: INPUT", "a: MAXPOOL(-)", "b: AVGPOOL(-)", "c: ELEMENTWISE_ADD(-, -)"}), g.listing());
    EXPECT_TRUE(g.node("in")->children().empty());
    // A node without edges is simply deleted; null is refused.
    EXPECT_EQ(0u, p.remove_node(g.graph(), g.node("a")));
    EXPECT_FALSE(g.has("a"));
    EXPECT_EQ(5u, p.remove_node(g.graph(), nullptr));
}

TEST(ozm_nn_graph_transform_base, subgraph_op_node_filters_by_index_and_op) {
    primitives p;
    pass_graph g({"in: INPUT", "r: RELU(in)"});
    ozm_nn_sub_graph sg = {g.node("in"), g.node("r")};
    EXPECT_EQ(g.node("r"), p.subgraph_op_node(sg, 1, OZM_NN_OP_RELU));
    EXPECT_EQ(nullptr, p.subgraph_op_node(sg, 1, OZM_NN_OP_CLAMP));
    EXPECT_EQ(g.node("in"), p.subgraph_op_node(sg, 0, -1));
    EXPECT_EQ(nullptr, p.subgraph_op_node(sg, 2, -1));
    EXPECT_EQ(nullptr, p.subgraph_op_node(sg, -1, -1));
}

TEST(ozm_nn_graph_transform_base, bypass_node_joins_producer_to_consumers) {
    primitives p;
    pass_graph g({"in: INPUT", "r: RELU(in)", "a: MAXPOOL(r)", "b: AVGPOOL(r)"});
    EXPECT_EQ(0u, p.bypass_node(g.graph(), *g.node("r")));
    EXPECT_EQ((lines{"in: INPUT", "r: RELU(-)", "a: MAXPOOL(in)", "b: AVGPOOL(in)"}), g.listing());
    EXPECT_EQ(g.tensor("in"), in_port(g.node("a"), 0)->tensor());
}

TEST(ozm_nn_graph_transform_base, bypass_node_refuses_two_connected_inputs) {
    primitives p;
    const lines before = {"in: INPUT", "b: CONST", "add: BIAS_ADD(in, b)", "out: OUTPUT(add)"};
    pass_graph g(before);
    EXPECT_EQ(2u, p.bypass_node(g.graph(), *g.node("add")));
    EXPECT_EQ(before, g.listing());
}

TEST(ozm_nn_graph_transform_base, bypass_node_from_a_constant_keeps_the_constant_edge) {
    primitives p;
    pass_graph g({"c: CONST", "r: RELU(c)", "a: MAXPOOL(r)"});
    EXPECT_EQ(0u, p.bypass_node(g.graph(), *g.node("r")));
    EXPECT_EQ((lines{"c: CONST", "r: RELU(c)", "a: MAXPOOL(c)"}), g.listing());
}

TEST(ozm_nn_graph_transform_base, bypass_node_keeps_the_graph_output_tensor_id) {
    primitives p;
    pass_graph g({"in: INPUT", "r: RELU(in)", "out: OUTPUT(r)"});
    const uint32_t output_id = g.tensor("r")->id();
    ASSERT_NE(output_id, g.tensor("in")->id());
    EXPECT_EQ(0u, p.bypass_node(g.graph(), *g.node("r")));
    EXPECT_EQ((lines{"in: INPUT", "r: RELU(-)", "out: OUTPUT(in)"}), g.listing());
    EXPECT_EQ(output_id, g.tensor("in")->id());
    EXPECT_EQ(static_cast<uint32_t>(OZM_NN_TENSOR_GRAPH_OUTPUT), g.tensor("in")->flag());
}

TEST(ozm_nn_graph_transform_base, connected_finds_the_highest_port_and_disconnect_removes_all) {
    primitives p;
    pass_graph g({"in: INPUT", "u: UNKNOWN(in)", "d: ELEMENTWISE_ADD(u, u:1)"});
    ozm_nn_port_base* out = nullptr;
    ozm_nn_port_base* in = nullptr;
    EXPECT_EQ(0u, p.connected(*g.node("u"), *g.node("d"), out, in));
    EXPECT_EQ(out_port(g.node("u"), 1), out);
    EXPECT_EQ(in_port(g.node("d"), 1), in);
    EXPECT_EQ(5u, p.connected(*g.node("d"), *g.node("u"), out, in));
    EXPECT_EQ(out_port(g.node("u"), 1), out);  // untouched on failure
    EXPECT_EQ(0u, p.disconnect_node(g.graph(), *g.node("u"), *g.node("d")));
    EXPECT_EQ((lines{"in: INPUT", "u: UNKNOWN(in)", "d: ELEMENTWISE_ADD(-, -)"}), g.listing());
    EXPECT_EQ(5u, p.disconnect_node(g.graph(), *g.node("u"), *g.node("d")));
}

TEST(ozm_nn_graph_transform_base, disconnect_inputs_skips_constants_unless_asked) {
    primitives p;
    pass_graph g({"in: INPUT", "w: CONST", "conv: CONV2D(in, w)", "out: OUTPUT(conv)"});
    EXPECT_EQ(0u, p.disconnect_node(g.graph(), *g.node("conv"), false));
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "conv: CONV2D(-, w, -)", "out: OUTPUT(-)"}), g.listing());
    EXPECT_EQ(0u, p.disconnect_inputs(g.graph(), *g.node("conv"), true));
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "conv: CONV2D(-, -, -)", "out: OUTPUT(-)"}), g.listing());
    EXPECT_EQ(0u, p.disconnect_outputs(g.graph(), *g.node("conv")));
}

TEST(ozm_nn_graph_transform_base, disconnect_nodes_cuts_out_a_chain) {
    primitives p;
    pass_graph g({"in: INPUT", "s: CONST", "a: BIAS_ADD(in, s)", "b: RELU(a)", "x: MAXPOOL(b)", "y: AVGPOOL(b)"});
    const ozm_nn_tensor* chain_out = g.tensor("b");
    EXPECT_EQ(0u, p.disconnect_nodes(g.graph(), *g.node("a"), *g.node("b")));
    EXPECT_EQ((lines{"in: INPUT", "s: CONST", "x: MAXPOOL(in)", "y: AVGPOOL(in)"}), g.listing());
    EXPECT_EQ(chain_out, g.tensor("in"));
    // Two non-constant inputs, or a last node without consumers: 5.
    pass_graph h({"in: INPUT", "add: ELEMENTWISE_ADD(in, in)", "r: RELU(add)"});
    EXPECT_EQ(5u, p.disconnect_nodes(h.graph(), *h.node("add"), *h.node("add")));
    EXPECT_EQ(5u, p.disconnect_nodes(h.graph(), *h.node("r"), *h.node("r")));
}

TEST(ozm_nn_graph_transform_base, inject_node_goes_between_a_node_and_its_consumers) {
    primitives p;
    pass_graph g({"in: INPUT", "r: RELU(in)", "a: MAXPOOL(r)", "b: AVGPOOL(r)", "n: CLAMP"});
    EXPECT_EQ(0u, p.inject_node(g.graph(), *g.node("n"), *g.node("r")));
    EXPECT_EQ((lines{"in: INPUT", "r: RELU(in)", "a: MAXPOOL(n)", "b: AVGPOOL(n)", "n: CLAMP(r)"}), g.listing());
    EXPECT_EQ(g.tensor("r"), in_port(g.node("n"), 0)->tensor());
    EXPECT_EQ(g.tensor("n"), in_port(g.node("a"), 0)->tensor());
    // The new node's ports are all connected now: no place to inject.
    EXPECT_EQ(2u, p.inject_node(g.graph(), *g.node("n"), *g.node("in")));
}

TEST(ozm_nn_graph_transform_base, replace_node_moves_connections_and_output_tensor) {
    primitives p;
    pass_graph g({"in: INPUT", "r: RELU(in)", "a: MAXPOOL(r)", "n: CLAMP"});
    const ozm_nn_tensor* t = g.tensor("r");
    EXPECT_EQ(0u, p.replace_node(g.graph(), *g.node("r"), *g.node("n")));
    EXPECT_EQ((lines{"in: INPUT", "r: RELU(-)", "a: MAXPOOL(n)", "n: CLAMP(in)"}), g.listing());
    EXPECT_EQ(t, g.tensor("n"));
}

TEST(ozm_nn_graph_transform_base, replace_node_refuses_a_consumer_with_another_tensor) {
    primitives p;
    const lines before = {"in: INPUT", "r: RELU(in)", "a: MAXPOOL(r)", "n: CLAMP(-)"};
    pass_graph g(before);
    ozm_nn_tensor* other = ozm_nn_factory::get().create_tensor("other", OZM_NN_DATA_UINT8, {1, 2, 2, 8}, ozm_nn_quant());
    in_port(g.node("a"), 0)->set_tensor(other);
    EXPECT_EQ(2u, p.replace_node(g.graph(), *g.node("r"), *g.node("n")));
    EXPECT_EQ(before, g.listing());
}

TEST(ozm_nn_graph_transform_base, replace_tensor_reaches_the_whole_net) {
    primitives p;
    pass_graph g({"w: CONST", "c1: CONV2D(-, w)", "c2: CONV2D(-, w)", "lone: CONST"});
    ozm_nn_tensor* t = ozm_nn_factory::get().create_tensor("t", OZM_NN_DATA_UINT8, {1, 1, 1, 8}, ozm_nn_quant());
    EXPECT_EQ(0u, p.replace_tensor(g.node("c1"), OZM_NN_PORT_INPUT, 1, t));
    EXPECT_EQ(t, g.tensor("w"));
    EXPECT_EQ(t, in_port(g.node("c2"), 1)->tensor());
    EXPECT_EQ(3u, static_cast<ozm_nn_tensor_base*>(t)->ref_count());
    // A null tensor changes nothing; an unconnected port is left alone.
    EXPECT_EQ(5u, p.replace_tensor(out_port(g.node("w"), 0), nullptr));
    EXPECT_EQ(t, g.tensor("w"));
    const ozm_nn_tensor* lone = g.tensor("lone");
    EXPECT_EQ(0u, p.replace_tensor(out_port(g.node("lone"), 0), t));
    EXPECT_EQ(lone, g.tensor("lone"));
    EXPECT_EQ(5u, p.replace_tensor(nullptr, OZM_NN_PORT_INPUT, 0, t));
    EXPECT_EQ(5u, p.replace_tensor(g.node("w"), OZM_NN_PORT_INPUT, 0, t));
}

TEST(ozm_nn_graph_transform_base, pair_ports_rewire_a_node) {
    primitives p;
    pass_graph g({"in: INPUT", "b: CONST", "add: BIAS_ADD(in, b)", "x: MAXPOOL(add)", "y: AVGPOOL(add)",
                  "n: ELEMENTWISE_SUB"});
    std::vector<ozm_nn_port_base*> inputs;
    std::vector<ozm_nn_port_base*> outputs;
    EXPECT_EQ(0u, p.get_input_pair_ports(*g.node("add"), inputs));
    EXPECT_EQ(0u, p.get_output_pair_ports(*g.node("add"), outputs));
    EXPECT_EQ(0u, p.disconnect_node(g.graph(), *g.node("add"), true));
    EXPECT_EQ(0u, p.connect_input_pair_ports(g.graph(), *g.node("n"), inputs));
    EXPECT_EQ(0u, p.connect_output_pair_ports(g.graph(), *g.node("n"), outputs));
    EXPECT_EQ((lines{"in: INPUT", "b: CONST", "add: BIAS_ADD(-, -)", "x: MAXPOOL(n)", "y: AVGPOOL(n)",
                     "n: ELEMENTWISE_SUB(in, b)"}),
              g.listing());
    // Without consumers, or with an unconnected input: refused.
    std::vector<ozm_nn_port_base*> none;
    EXPECT_EQ(5u, p.get_output_pair_ports(*g.node("add"), none));
    EXPECT_EQ(2u, p.get_input_pair_ports(*g.node("add"), none));
    EXPECT_EQ(0u, p.connect_node(g.graph(), *g.node("in"), *g.node("add"), 0, 0));
    EXPECT_EQ(5u, p.connect_node(g.graph(), *g.node("in"), *g.node("add"), 1, 0));
}

}  // namespace
