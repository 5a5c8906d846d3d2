/*
 * Checks a pass that gives the other readers of an image-like input an identity convolution to
 * read from, while the real convolution keeps the input itself. Each test builds its graph with
 * with_conv; run then sets the stride on the node named conv and applies the pass once. The
 * listing afterwards shows either the rewired readers or a graph left as it was.
 */
#include "passes/ozm_nn_graph_transform_image_to_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

// in [1,8,8,depth] -> conv (3x3, 8 outputs, the given x stride) and the
// other readers.
lines with_conv(int depth, const std::vector<std::string>& others) {
    const std::string d = std::to_string(depth);
    lines l = {"in: INPUT u8[1,8,8," + d + "]", "w: CONST u8[8,3,3," + d + "]", "conv: CONV2D(in, w, -) u8[1,8,8,8]"};
    l.insert(l.end(), others.begin(), others.end());
    return l;
}

uint32_t run(pass_graph& g, int stride_x, bool& changed) {
    // Strides follow the order of the shapes, [batch, height, width, depth], so x is the third
    // entry. It has to be set before the pass runs, since it helps decide the outcome: 1 leads to
    // a rewrite, 4 does not.
    EXPECT_EQ(0u, g.node("conv")->prop_container().set_stride({1, 1, stride_x, 1}));
    ozm_nn_graph_transform_image_to_channel pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

TEST(ozm_nn_graph_transform_image_to_channel, other_readers_get_an_identity_convolution) {
    pass_graph g(with_conv(3, {"add: ELEMENTWISE_ADD(in, conv)", "p: MAXPOOL(in)"}));
    bool changed = false;
    ASSERT_EQ(0u, run(g, 1, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "conv: CONV2D(in, w, -)", "add: ELEMENTWISE_ADD(+CONV2D, conv)",
                     "p: MAXPOOL(+CONV2D)", "+NOP: CONST", "+NOP: CONST", "+CONV2D: CONV2D(in, +NOP, +NOP)"}),
              g.listing());
    // The new convolution has no name from the input lines, so it is reached backwards from the
    // pool's input port. Its weights are 3 outputs x 1 x 1 x 3 inputs, one output for each input
    // channel.
    const ozm_nn_node_base* identity = g.node("p")->port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner();
    EXPECT_EQ((ozm_nn_tensor_shape{3, 1, 1, 3}),
              const_cast<ozm_nn_node_base*>(identity)->port(OZM_NN_PORT_INPUT, 1)->tensor()->shape());
}

TEST(ozm_nn_graph_transform_image_to_channel, inputs_that_stay) {
    struct row {
        const char* what;
        int depth;
        int stride_x;
        lines others;
    };
    const row rows[] = {
        {"a single reader", 3, 1, {}},
        {"16 channels are read channel-major", 16, 1, {"p: MAXPOOL(in)"}},
        {"an x stride of 4", 3, 4, {"p: MAXPOOL(in)"}},
        {"only image-major readers", 3, 1, {"w2: CONST u8[8,3,3,3]", "conv2: CONV2D(in, w2, -) u8[1,8,8,8]"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pass_graph g(with_conv(r.depth, r.others));
        if (g.has("conv2")) {
            ASSERT_EQ(0u, g.node("conv2")->prop_container().set_stride({1, 1, 1, 1}));
        }
        const lines before = g.listing();
        bool changed = false;
        EXPECT_EQ(0u, run(g, r.stride_x, changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(before, g.listing());
    }
}

}  // namespace
