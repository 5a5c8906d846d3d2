#include "passes/ozm_nn_graph_transform_channel_multiplier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

lines depthwise(const std::string& data, const std::string& weights) {
    return {"in: INPUT " + data, "w: CONST " + weights, "b: CONST", "dw: DEPTHWISE_CONV2D(in, w, b) id=6",
            "out: OUTPUT(dw)"};
}

uint32_t run(pass_graph& g, int multiplier, bool& changed) {
    EXPECT_EQ(0u, g.node("dw")->prop_container().set_channel_multiplier(multiplier));
    ozm_nn_graph_transform_channel_multiplier pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

TEST(ozm_nn_graph_transform_channel_multiplier, one_input_channel_becomes_a_convolution) {
    pass_graph g(depthwise("u8[1,4,4,1]", "u8[1,3,3,8]"));
    ozm_nn_tensor* w = g.tensor("w");
    // Channel-major: the multiplier innermost after the single input
    // channel's entry.
    ASSERT_EQ(0u, ozm_nn_helper::alloc_tensor(*w, {OZM_NN_DIM_BATCH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH,
                                                   OZM_NN_DIM_HEIGHT}));
    for (uint32_t i = 0; i < w->storage().size; ++i) {
        w->storage().data[i] = static_cast<uint8_t>(i);
    }
    ozm_nn_prop_container& p = g.node("dw")->prop_container();
    ASSERT_EQ(0u, p.set_stride({1, 2, 2, 1}));
    ASSERT_EQ(0u, p.set_dilation({1, 1, 1, 1}));
    ASSERT_EQ(0u, p.set_fused_activation(OZM_NN_ACTIVATION_RELU6));
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    ASSERT_EQ(0u, p.set_padding(same));
    bool changed = false;
    ASSERT_EQ(0u, run(g, 8, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "b: CONST", "dw: CONV2D(in, w, b)", "out: OUTPUT(dw)"}), g.listing());
    ozm_nn_node_base* conv = g.node("dw");
    EXPECT_EQ(6u, conv->id());
    EXPECT_EQ((ozm_nn_dims_info{1, 2, 2, 1}), conv->prop_container().stride());
    EXPECT_EQ(OZM_NN_ACTIVATION_RELU6, conv->prop_container().fused_activation());
    EXPECT_EQ(OZM_NN_PADDING_SAME, conv->prop_container().padding().type);

    // [8, 3, 3, 1], still channel-major over the same bytes: each entry's
    // size within its extent.
    EXPECT_EQ((ozm_nn_tensor_shape{8, 3, 3, 1}), w->shape());
    const ozm_nn_data_layout expected = {{OZM_NN_DIM_BATCH, 0, 8, 8},
                                         {OZM_NN_DIM_DEPTH, 0, 1, 1},
                                         {OZM_NN_DIM_WIDTH, 0, 3, 3},
                                         {OZM_NN_DIM_HEIGHT, 0, 3, 3}};
    ASSERT_EQ(expected.size(), w->storage().layout.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].dim, w->storage().layout[i].dim);
        EXPECT_EQ(expected[i].size, w->storage().layout[i].size);
        EXPECT_EQ(expected[i].extent, w->storage().layout[i].extent);
    }
    EXPECT_EQ(5, w->storage().data[5]);
}

TEST(ozm_nn_graph_transform_channel_multiplier, depth_innermost_weights_keep_their_addresses) {
    pass_graph g(depthwise("u8[1,4,4,1]", "u8[1,3,3,8]"));
    g.set_data<uint8_t>("w", std::vector<uint8_t>(72, 1));
    bool changed = false;
    ASSERT_EQ(0u, run(g, 8, changed));
    // Depth, width, height, batch: the multiplier entry becomes the output
    // channel in its place, the single batch entry the input channel.
    const ozm_nn_data_layout& l = g.tensor("w")->storage().layout;
    ASSERT_EQ(4u, l.size());
    EXPECT_EQ(OZM_NN_DIM_BATCH, l[0].dim);
    EXPECT_EQ(8u, l[0].size);
    EXPECT_EQ(OZM_NN_DIM_DEPTH, l[3].dim);
    EXPECT_EQ(1u, l[3].extent);
}

TEST(ozm_nn_graph_transform_channel_multiplier, other_depthwise_convolutions_stay) {
    struct row {
        const char* what;
        const char* data;
        const char* weights;
        int multiplier;
    };
    const row rows[] = {
        {"multiplier 1", "u8[1,4,4,1]", "u8[1,3,3,8]", 1},
        {"more than one input channel", "u8[1,4,4,2]", "u8[1,3,3,8]", 8},
        {"weights of one output", "u8[1,4,4,1]", "u8[1,3,3,1]", 8},
        {"weights not [1, kh, kw, M]", "u8[1,4,4,1]", "u8[8,3,3,8]", 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pass_graph g(depthwise(r.data, r.weights));
        const lines before = g.listing();
        bool changed = false;
        EXPECT_EQ(0u, run(g, r.multiplier, changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(before, g.listing());
    }
    pass_graph g({"in: INPUT", "dw: DEPTHWISE_CONV2D(in)"});
    bool changed = false;
    EXPECT_EQ(5u, run(g, 8, changed));
}

}  // namespace
