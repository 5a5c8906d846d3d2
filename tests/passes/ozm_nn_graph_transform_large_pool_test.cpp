/*
 * Checks a pass that replaces one pool over a large whole-image window with two smaller pools in a
 * row. find_factors splits width and height into two factors each, and the graph test calls the
 * same function to work out the windows it expects. The first pool keeps the node, its name and
 * its output tensor, now reshaped to the intermediate size. The second one is new and takes over
 * the consumer, the final 1 x 1 shape and the activation.
 */
#include "passes/ozm_nn_graph_transform_large_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

TEST(ozm_nn_graph_transform_large_pool, find_factors) {
    struct row {
        int w, h;
        uint32_t status;
        int a, b, a2, b2;
    };
    // Each side is divided by its smallest divisor from 2 up: 46 gives 2 and 23, 45 gives 3 and
    // 15. Both sides need such a divisor, so 4096 x 1 returns 2 although 4096 alone could be
    // split.
    const row rows[] = {
        {64, 64, 0, 2, 2, 32, 32},
        {46, 45, 0, 2, 3, 23, 15},
        {4096, 1, 2, 0, 0, 0, 0},     // 1 has no divisor from 2 up
        {2053, 2053, 2, 0, 0, 0, 0},  // a prime
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        int a = 0;
        int b = 0;
        int a2 = 0;
        int b2 = 0;
        ASSERT_EQ(r.status, ozm_nn_graph_transform_large_pool::find_factors(r.w, r.h, a, b, a2, b2));
        if (r.status == 0) {
            EXPECT_EQ((std::vector<int>{r.a, r.b, r.a2, r.b2}), (std::vector<int>{a, b, a2, b2}));
        }
    }
}

struct pool_case {
    const char* what;
    const char* op;
    int h, w;        // window
    int in_h, in_w;  // input
    uint32_t status;
    bool split;
};

TEST(ozm_nn_graph_transform_large_pool, large_global_pools_are_split) {
    // A window of 23 x 89 = 2047 elements stays whole with status 0, while 45 x 46 = 2070 is
    // split. A large window that cannot be split returns 2, be it that it does not cover the input
    // or that one side has no factor.
    const pool_case cases[] = {
        {"a global average pool of 64 x 64", "AVGPOOL", 64, 64, 64, 64, 0, true},
        {"a global max pool of 45 x 46", "MAXPOOL", 45, 46, 45, 46, 0, true},
        {"2047 elements stay", "AVGPOOL", 23, 89, 23, 89, 0, false},
        {"a 7 x 7 pool stays", "AVGPOOL", 7, 7, 7, 7, 0, false},
        {"a large pool that is not global", "AVGPOOL", 50, 50, 100, 100, 2, false},
        {"a large window without factors", "AVGPOOL", 1, 4096, 1, 4096, 2, false},
    };
    for (const pool_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = "[1," + std::to_string(c.in_h) + "," + std::to_string(c.in_w) + ",32]";
        pass_graph g({"in: INPUT u8" + in, std::string("p: ") + c.op + "(in) u8[1,1,1,32]", "out: OUTPUT(p)"});
        ozm_nn_prop_container& props = g.node("p")->prop_container();
        ASSERT_EQ(0u, props.set_pooling({1, c.h, c.w, 1}));
        ASSERT_EQ(0u, props.set_fused_activation(OZM_NN_ACTIVATION_RELU));
        // Taken before the pass, so that the shape check below proves that this same tensor object
        // now holds the first pool's output.
        ozm_nn_tensor* out = g.tensor("p");
        const lines before = g.listing();
        ozm_nn_graph_transform_large_pool pass(ozm_nn_factory::get());
        bool changed = false;
        EXPECT_EQ(c.status, g.run(pass, changed));
        EXPECT_EQ(c.split, changed);
        if (!c.split) {
            EXPECT_EQ(before, g.listing());
            continue;
        }
        int a = 0;
        int b = 0;
        int a2 = 0;
        int b2 = 0;
        ASSERT_EQ(0u, ozm_nn_graph_transform_large_pool::find_factors(c.w, c.h, a, b, a2, b2));
        EXPECT_EQ((lines{"in: INPUT", "p: " + std::string(c.op) + "(in)", std::string("out: OUTPUT(+") + c.op + ")",
                         "+" + std::string(c.op) + ": " + c.op + "(p)"}),
                  g.listing());
        // For the window of height 45 and width 46, a, b, a2 and b2 are 2, 3, 23 and 15. The first
        // pool steps by its own 3 x 2 window, without overlap, and leaves 15 x 23, which the
        // second pool reduces to 1 x 1.
        EXPECT_EQ((ozm_nn_tensor_shape{1, b2, a2, 32}), out->shape());
        EXPECT_EQ((ozm_nn_dims_info{1, b, a, 1}), props.pooling());
        EXPECT_EQ((ozm_nn_dims_info{1, b, a, 1}), props.stride());
        EXPECT_EQ(OZM_NN_PADDING_VALID, props.padding().type);
        // The activation moves to the second pool, so it still acts once, on the final result.
        EXPECT_EQ(OZM_NN_ACTIVATION_NONE, props.fused_activation());
        ozm_nn_node_base* second = g.node("out")->port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner();
        EXPECT_EQ(0xFFFFFFFFu, second->id());
        const ozm_nn_prop_container& sp = second->prop_container();
        EXPECT_EQ((ozm_nn_dims_info{1, b2, a2, 1}), sp.pooling());
        EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), sp.stride());
        EXPECT_EQ(OZM_NN_PADDING_VALID, sp.padding().type);
        EXPECT_EQ(OZM_NN_ACTIVATION_RELU, sp.fused_activation());
        const ozm_nn_tensor* injected = second->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
        EXPECT_EQ("injected_" + out->name(), injected->name());
        EXPECT_EQ((ozm_nn_tensor_shape{1, 1, 1, 32}), injected->shape());
        if (std::string(c.op) == "AVGPOOL") {
            EXPECT_FALSE(props.include_padding());
            EXPECT_FALSE(sp.include_padding());
        }
    }
}

}  // namespace
