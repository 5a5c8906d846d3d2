/*
 * Calls the graph-editing helper directly, without a pass around it, to check the nodes it
 * inserts: 1x1 max pools that forward a tensor, 1x1 convolutions that pick out channels, and
 * constants. Most tests compare the listing for the wiring and then open the new node to read its
 * tensors and data. The refusal tests check the status returned for inputs the helper does not
 * take.
 */
#include "passes/ozm_nn_graph_transform_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

// Relies on each node in the graph text having a name, so an unnamed node is one the helper made.
// It returns the first match, which is enough for an operation inserted once, and null when there
// is none; empty slots in the list are skipped.
ozm_nn_node_base* created(pass_graph& g, ozm_nn_op_type op) {
    for (ozm_nn_node* n : g.graph().op_list(op)) {
        if (n != nullptr && static_cast<ozm_nn_node_base*>(n)->name().empty()) {
            return static_cast<ozm_nn_node_base*>(n);
        }
    }
    return nullptr;
}

ozm_nn_tensor* input_tensor(ozm_nn_node_base* n, int i) { return n->port(OZM_NN_PORT_INPUT, i)->tensor(); }

TEST(ozm_nn_graph_transform_helper, maxpool_after_takes_every_consumer) {
    ozm_nn_graph_transform_helper helper(ozm_nn_factory::get());
    pass_graph g({"in: INPUT", "r: RELU(in) i16[1,4,4,3] tf16(-2,2)", "a: AVGPOOL(r)", "b: CLAMP(r)", "c: SOFTMAX(r)"});
    // Given an output port, the helper moves its three consumers to a single shared pool, and r is
    // then read by the pool alone.
    EXPECT_EQ(0u, helper.insert_1x1_maxpool_after(g.graph(), *g.node("r")->port(OZM_NN_PORT_OUTPUT, 0)));
    EXPECT_EQ((lines{"in: INPUT", "r: RELU(in)", "a: AVGPOOL(+MAXPOOL)", "b: CLAMP(+MAXPOOL)", "c: SOFTMAX(+MAXPOOL)",
                     "+MAXPOOL: MAXPOOL(r)"}),
              g.listing());
    ozm_nn_node_base* pool = created(g, OZM_NN_OP_MAXPOOL);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(0xFFFFFFFFu, pool->id());
    EXPECT_EQ(OZM_NN_PADDING_SAME, pool->prop_container().padding().type);
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), pool->prop_container().stride());
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), pool->prop_container().pooling());
    const ozm_nn_tensor* t = pool->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    EXPECT_EQ("MaxPool", t->name());
    EXPECT_EQ(OZM_NN_DATA_INT16, t->data_type());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 4, 4, 3}), t->shape());
    EXPECT_EQ("tf16(-2,2)", pass_graph::quant_text(t->quantization()));
    // The same tensor object sits on both ends of the connection, so a consumer's input is the
    // pool's output itself.
    EXPECT_EQ(t, input_tensor(g.node("b"), 0));
    EXPECT_EQ(g.tensor("r"), input_tensor(pool, 0));
}

TEST(ozm_nn_graph_transform_helper, maxpool_in_front_of_one_port_leaves_the_others) {
    ozm_nn_graph_transform_helper helper(ozm_nn_factory::get());
    pass_graph g({"in: INPUT", "r: RELU(in)", "a: AVGPOOL(r)", "b: CLAMP(r)"});
    // Given an input port, it rewires that port alone; a still reads r directly.
    EXPECT_EQ(0u, helper.insert_1x1_maxpool(g.graph(), *g.node("b")->port(OZM_NN_PORT_INPUT, 0)));
    EXPECT_EQ((lines{"in: INPUT", "r: RELU(in)", "a: AVGPOOL(r)", "b: CLAMP(+MAXPOOL)", "+MAXPOOL: MAXPOOL(r)"}),
              g.listing());
    EXPECT_EQ(g.tensor("r"), input_tensor(g.node("a"), 0));
    pass_graph h({"r: RELU(-)"});
    // The port has no producer, so there is nothing to place the pool behind and the call returns
    // 5.
    EXPECT_EQ(5u, helper.insert_1x1_maxpool(h.graph(), *h.node("r")->port(OZM_NN_PORT_INPUT, 0)));
}

// Where the ones of a 1x1 channel-selection convolution lie, as (output,
// input) channel pairs.
std::vector<std::pair<int, int>> ones(const std::vector<uint8_t>& w, int depth) {
    std::vector<std::pair<int, int>> at;
    for (size_t e = 0; e < w.size(); ++e) {
        if (w[e] != 0) {
            EXPECT_EQ(1, w[e]);
            // Rows are output channels and columns input channels, so element e is the pair (e /
            // depth, e % depth). With depth 96, element 40 x 96 + 64 = 3904 becomes (40, 64).
            at.push_back({static_cast<int>(e) / depth, static_cast<int>(e) % depth});
        }
    }
    return at;
}

TEST(ozm_nn_graph_transform_helper, conv2d_packs_groups_padded_to_32) {
    ozm_nn_graph_transform_helper helper(ozm_nn_factory::get());
    pass_graph g({"in: INPUT u8[1,2,2,96] tf8(0,4)", "a: AVGPOOL(in)", "b: CLAMP(in)"});
    // The fourth entry of each group is its channel count. In the input each group takes a
    // multiple of 32 channels, 40 in 64 and 24 in 32, which makes 96; in the output they lie back
    // to back, 40 + 24 = 64.
    std::vector<std::vector<int>> groups = {{0, 0, 0, 40}, {0, 0, 0, 24}};
    // Naming b as the consumer moves b alone to the convolution, while a goes on reading in.
    EXPECT_EQ(0u, helper.insert_1x1_conv2d(g.graph(), *g.node("in"), g.node("b"), groups, 64, 96));
    EXPECT_EQ((lines{"in: INPUT", "a: AVGPOOL(in)", "b: CLAMP(+CONV2D)", "+NOP: CONST", "+NOP: CONST",
                     "+CONV2D: CONV2D(in, +NOP, +NOP)"}),
              g.listing());
    ozm_nn_node_base* conv = created(g, OZM_NN_OP_CONV2D);
    ASSERT_NE(nullptr, conv);
    const ozm_nn_tensor* out = conv->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    EXPECT_EQ("Conv2D", out->name());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 2, 2, 64}), out->shape());
    EXPECT_EQ("tf8(0,4)", pass_graph::quant_text(out->quantization()));

    const ozm_nn_tensor* w = input_tensor(conv, 1);
    EXPECT_EQ("Weights", w->name());
    EXPECT_EQ((ozm_nn_tensor_shape{64, 1, 1, 96}), w->shape());
    EXPECT_EQ("tf8(0,255)", pass_graph::quant_text(w->quantization()));
    // With a step of 1 the stored code 1 means exactly 1.0, so the convolution copies channels
    // without scaling them.
    EXPECT_EQ(1.0f, w->quantization().scale);
    std::vector<std::pair<int, int>> expected;
    for (int r = 0; r < 40; ++r) {
        expected.push_back({r, r});
    }
    for (int r = 40; r < 64; ++r) {
        // Output 40 reads input 64 and output 63 reads input 87. Inputs 40 to 63 and 88 to 95 are
        // padding that no output reads.
        expected.push_back({r, r + 24});  // the second group from input channel 64 on
    }
    EXPECT_EQ(expected, ones(pass_graph::data_of<uint8_t>(*w), 96));
    ASSERT_EQ(4u, w->storage().layout.size());
    // The first layout entry is the dimension that varies fastest, here the input channel, which
    // is the order ones() assumes.
    EXPECT_EQ(3u, w->storage().layout[0].dim);
    EXPECT_EQ(0u, w->storage().layout[3].dim);

    const ozm_nn_tensor* b = input_tensor(conv, 2);
    EXPECT_EQ("Bias", b->name());
    EXPECT_EQ((ozm_nn_tensor_shape{64, 1, 1, 1}), b->shape());
    EXPECT_EQ(std::vector<uint8_t>(64, 0), pass_graph::data_of<uint8_t>(*b));
    // The bias lists its dimensions the other way round. Its other three sizes are 1, so the order
    // does not change where its bytes lie.
    EXPECT_EQ(0u, b->storage().layout[0].dim);
    EXPECT_EQ(1u, b->storage().layout[3].dim);
}

TEST(ozm_nn_graph_transform_helper, conv2d_groups_of_32_give_an_identity) {
    ozm_nn_graph_transform_helper helper(ozm_nn_factory::get());
    pass_graph g({"in: INPUT f32[1,1,1,64]", "a: AVGPOOL(in)"});
    std::vector<std::vector<int>> groups = {{0, 0, 0, 32}, {0, 0, 0, 32}};
    // Groups that already fill 32 channels leave no gaps, so output n reads input n. The call also
    // succeeds with a null consumer.
    EXPECT_EQ(0u, helper.insert_1x1_conv2d(g.graph(), *g.node("in"), nullptr, groups, 64, 64));
    const ozm_nn_tensor* w = input_tensor(created(g, OZM_NN_OP_CONV2D), 1);
    EXPECT_EQ(OZM_NN_QUANT_NONE, w->quantization().type);
    const std::vector<float> data = pass_graph::data_of<float>(*w);
    ASSERT_EQ(64u * 64u, data.size());
    for (size_t e = 0; e < data.size(); ++e) {
        // The diagonal of a 64 x 64 matrix: element 65 is row 1, column 1 and holds 1, while
        // element 66 holds 0. The float input is not quantised, so the ones are stored as 1.0f.
        ASSERT_EQ(e / 64 == e % 64 ? 1.0f : 0.0f, data[e]) << e;
    }
}

TEST(ozm_nn_graph_transform_helper, weights_that_do_not_hold_the_groups_are_refused) {
    struct fit_case {
        int channels;
        uint32_t status;
    };
    // 32 output channels of 32 inputs: 32 rows fit exactly, a 33rd does not.
    for (const fit_case c : {fit_case{32, 0}, fit_case{33, 5}}) {
        SCOPED_TRACE(c.channels);
        ozm_nn_graph_transform_helper helper(ozm_nn_factory::get());
        pass_graph g({"in: INPUT u8[1,1,1,32]", "a: AVGPOOL(in)"});
        std::vector<std::vector<int>> groups = {{0, 0, 0, c.channels}};
        EXPECT_EQ(c.status, helper.insert_1x1_conv2d(g.graph(), *g.node("in"), nullptr, groups, 32, 32));
    }
}

TEST(ozm_nn_graph_transform_helper, const_node_refusals) {
    ozm_nn_graph_transform_helper helper(ozm_nn_factory::get());
    pass_graph g({"in: INPUT", "c32: CONV2D(in) i32[1,1,1,8]", "c16: CONV2D(in) f32[1,1,1,8]", "c8: CONV2D(in)"});
    // The text declares c16 as f32; the type is replaced here, before the helper reads it.
    g.tensor("c16")->set_data_type(OZM_NN_DATA_2BYTE);
    ozm_nn_tensor_shape shape = {8, 1, 1, 8};
    EXPECT_EQ(2u, helper.create_const_node(g.graph(), *g.node("c32"), shape, 1));
    EXPECT_EQ(2u, helper.create_const_node(g.graph(), *g.node("c16"), shape, 2));
    const size_t constants = g.graph().type_list(OZM_NN_NODE_CONSTANT_DATA).size();
    // The i32 node already gave status 2 above, so a 5 here shows that the last argument is judged
    // before the data type. The unchanged count shows that this refusal leaves no stray constant
    // behind.
    EXPECT_EQ(5u, helper.create_const_node(g.graph(), *g.node("c32"), shape, 3));
    EXPECT_EQ(constants, g.graph().type_list(OZM_NN_NODE_CONSTANT_DATA).size());
    // This shape has 64 elements, just like {8, 1, 1, 8}, so it is the number of dimensions that
    // is refused.
    ozm_nn_tensor_shape flat = {8, 8};
    EXPECT_EQ(5u, helper.create_const_node(g.graph(), *g.node("c8"), flat, 1));
}

}  // namespace
