/*
 * Checks the pass that brings the smaller input of an elementwise layer to the shape of the larger
 * one. A computed input is sent through a pool and a resize, while a constant is expanded in place
 * unless the pass is told to treat it like a computed one. The tests compare listings for the
 * graph's structure and then look at the tensors, because an expanded constant does not show in a
 * listing.
 */
#include "passes/ozm_nn_graph_broadcast_tensors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;
using lines = std::vector<std::string>;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_broadcast_tensors>(ozm_nn_factory::get());
}

// The switch is set while the pointer still has the concrete type, before the return turns it into
// a pointer to the base class.
std::unique_ptr<ozm_nn_graph_transform_base> make_forced_pass() {
    auto pass = std::make_unique<ozm_nn_graph_broadcast_tensors>(ozm_nn_factory::get());
    pass->force_dynamic_boardcast(true);
    return pass;
}

// Builds an add whose first input has the full output shape and whose second has the given one.
// Both come from pools, so neither is a constant.
lines add_of(const std::string& small) {
    return {"in: INPUT u8[1,8,8,16]", "m: MAXPOOL(in) u8[1,8,8,16]", "x: MAXPOOL(in) " + small,
            "s: ELEMENTWISE_ADD(m, x) u8[1,8,8,16]"};
}

// Listings show node names, and these run opposite to the tensor names: the node ending in
// _broadcasted is the pool, whose output tensor ends in _d32, and the resize is the other way
// round.
const lines through_resize = {"in: INPUT", "m: MAXPOOL(in)", "x: MAXPOOL(in)", "s: ELEMENTWISE_ADD(m, +x:0_d32)",
                              "+x:0_broadcasted: MAXPOOL(x)", "+x:0_d32: RESIZE_NEAREST_NEIGHBOR(+x:0_broadcasted)"};

TEST(ozm_nn_graph_broadcast_tensors, before_and_after) {
    // Only height and width are stretched, and only from 1: [1,8,1,16] grows to [1,8,8,16], but a
    // height of 4 against 8, or 1 channel against 16, leaves the graph alone with status 0. The
    // inputs are compared with each other, so two equal ones are left alone even when the output
    // is larger. A shape without four dimensions, or a third input, gives status 5.
    const std::vector<pass_case> cases = {
        {"a computed [1,1,1,16] input goes through a pool and a resize", add_of("u8[1,1,1,16]"), 0, true,
         through_resize},
        {"a [1,8,1,16] input too", add_of("u8[1,8,1,16]"), 0, true, through_resize},
        {"channels that differ are left alone", add_of("u8[1,8,8,1]"), 0, false, {}},
        {"4 against 8 is not broadcastable", add_of("u8[1,4,8,16]"), 0, false, {}},
        {"inputs of one shape are left alone",
         {"in: INPUT u8[1,1,1,16]", "s: ELEMENTWISE_MUL(in, in) u8[1,8,8,16]"},
         0,
         false,
         {}},
        {"a three-dimensional shape is refused", add_of("u8[1,1,8]"), 5, false, {}},
        {"an add of three inputs is refused",
         {"in: INPUT", "s: ELEMENTWISE_ADD(in, in, in)"},
         5,
         false,
         {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

// Two layers read the same constant, so a test can see whether an expansion is shared or made once
// per reader.
lines constant_add() {
    return {"in: INPUT u8[1,8,8,16]", "k: CONST u8[1,1,1,16]", "s: ELEMENTWISE_ADD(in, k) u8[1,8,8,16]",
            "t: ELEMENTWISE_MUL(in, k) u8[1,8,8,16]"};
}

TEST(ozm_nn_graph_broadcast_tensors, a_constant_is_expanded_for_all_its_readers) {
    pass_graph g(constant_add());
    std::vector<uint8_t> values;
    for (uint8_t v = 0; v < 16; ++v) {
        // Gives 1, 4, 7 and so on up to 46, all different, so a value copied to the wrong channel
        // would be noticed.
        values.push_back(static_cast<uint8_t>(v * 3 + 1));
    }
    g.set_data("k", values);
    const lines before = g.listing();
    ozm_nn_graph_broadcast_tensors pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_TRUE(changed);
    // No node is added or reconnected, so the listing is the same although the constant now has a
    // larger tensor.
    EXPECT_EQ(before, g.listing());
    const ozm_nn_tensor* b = g.tensor("k");
    EXPECT_EQ("k:0_broadcasted", b->name());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 8, 8, 16}), b->shape());
    // The multiply must see the very same tensor as the add, not a second copy of it.
    EXPECT_EQ(b, g.node("t")->get_port(OZM_NN_PORT_INPUT, 1)->tensor());
    std::vector<uint8_t> expected;
    // One copy of the 16 channel values for each of the 8 * 8 positions, 1024 bytes in all.
    for (int i = 0; i < 64; ++i) {
        expected.insert(expected.end(), values.begin(), values.end());
    }
    EXPECT_EQ(expected, pass_graph::data_of<uint8_t>(*b));
}

TEST(ozm_nn_graph_broadcast_tensors, forced_constants_go_through_the_resize) {
    const std::vector<pass_case> cases = {
        // Each reader gets a chain of its own; the listing names both alike.
        {"a forced constant", constant_add(), 0, true,
         {"in: INPUT", "k: CONST", "s: ELEMENTWISE_ADD(in, +k:0_d32)", "t: ELEMENTWISE_MUL(in, +k:0_d32)",
          "+k:0_broadcasted: MAXPOOL(k)", "+k:0_broadcasted: MAXPOOL(k)",
          "+k:0_d32: RESIZE_NEAREST_NEIGHBOR(+k:0_broadcasted)", "+k:0_d32: RESIZE_NEAREST_NEIGHBOR(+k:0_broadcasted)"}},
    };
    wyx_test::check_pass_cases(cases, false, make_forced_pass);
}

TEST(ozm_nn_graph_broadcast_tensors, the_resize_writes_the_output_shape) {
    pass_graph g(add_of("u8[1,1,1,16]"));
    ozm_nn_graph_broadcast_tensors pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // Walks back from the add's second input, first to the resize that feeds it and then to the
    // pool in front of that.
    const ozm_nn_port_base* in = g.node("s")->get_port(OZM_NN_PORT_INPUT, 1);
    ozm_nn_node_base* resize = in->pair_port(0)->owner();
    ozm_nn_node_base* pool = resize->get_port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner();
    EXPECT_EQ("x:0_broadcasted", in->tensor()->name());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 8, 8, 16}), in->tensor()->shape());
    const ozm_nn_tensor* d32 = pool->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    EXPECT_EQ("x:0_d32", d32->name());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 1, 1, 16}), d32->shape());
    // Both ends of the connection must hold one tensor, still in the small shape, since the pool
    // does not enlarge anything.
    EXPECT_EQ(d32, resize->get_port(OZM_NN_PORT_INPUT, 0)->tensor());
    EXPECT_EQ(0xFFFFFFFFu, pool->id());
    EXPECT_EQ(0xFFFFFFFFu, resize->id());
    // A window and a stride of 1 make the pool hand on each value unchanged; the growth to
    // [1,8,8,16] is left to the resize.
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), pool->prop_container().pooling());
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), pool->prop_container().stride());
    EXPECT_FALSE(resize->prop_container().resize().mode_flag);
    EXPECT_FALSE(resize->prop_container().resize().align_corners);
    EXPECT_EQ(OZM_NN_PADDING_NONE, resize->prop_container().padding().type);
}

}  // namespace
