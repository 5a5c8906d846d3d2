#include "passes/ozm_nn_graph_transform_batchnorm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

uint32_t run(pass_graph& g, bool& changed) {
    ozm_nn_graph_transform_batchnorm pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

TEST(ozm_nn_graph_transform_batchnorm, becomes_a_1x1_depthwise_convolution) {
    pass_graph g({"in: INPUT u8[1,2,2,4]", "s: CONST f32[1,1,1,4] none", "h: CONST f32[1,1,1,4] none",
                  "bn: BATCHNORM(in, s, h) id=21 u8[1,2,2,4]", "out: OUTPUT(bn)"});
    g.set_data<float>("s", {0.5f, 1.0f, 1.5f, 2.0f});
    g.set_data<float>("h", {1, 2, 3, 4});
    const ozm_nn_tensor* shift = g.tensor("h");
    const ozm_nn_tensor* result = g.tensor("bn");
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ((lines{"in: INPUT", "s: CONST", "h: CONST", "bn: DEPTHWISE_CONV2D(in, s, h)", "out: OUTPUT(bn)"}),
              g.listing());
    ozm_nn_node_base* dw = g.node("bn");
    EXPECT_EQ(21u, dw->id());
    EXPECT_EQ(result, g.tensor("bn"));
    const ozm_nn_prop_container& p = dw->prop_container();
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.stride());
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.dilation());
    EXPECT_EQ(OZM_NN_PADDING_CUSTOM, p.padding().type);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>(4, {0, 0})), p.padding().custom.pads);

    // The weights: an 8-bit copy of the scale, one per channel along the
    // depthwise weights' channel dimension, read by the constant's net.
    const ozm_nn_tensor* w = dw->port(OZM_NN_PORT_INPUT, 1)->tensor();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, g.tensor("s"));
    EXPECT_EQ(OZM_NN_DATA_UINT8, w->data_type());
    // The copy's range is that of the scales, [0.5, 2], over the codes
    // 0..255: step 1.5/255, offset round(0.5 / step) = 85, so 0.5, 1, 1.5
    // and 2 are stored as 85 - 85, 170 - 85, 255 - 85 and 340 - 85.
    const ozm_nn_quant& q = w->quantization();
    EXPECT_EQ(OZM_NN_QUANT_TF8, q.type);
    EXPECT_FALSE(q.is_signed);
    EXPECT_EQ(0.5f, q.min);
    EXPECT_EQ(2.0f, q.max);
    EXPECT_FLOAT_EQ(1.5f / 255.0f, q.scale);
    EXPECT_EQ(85, q.offset);
    EXPECT_EQ((std::vector<uint8_t>{0, 85, 170, 255}), pass_graph::data_of<uint8_t>(*w));
    EXPECT_EQ((ozm_nn_tensor_shape{4, 1, 1, 1}), w->shape());
    ASSERT_EQ(4u, w->storage().layout.size());
    for (const ozm_nn_layout_per_dim& e : w->storage().layout) {
        EXPECT_EQ(static_cast<uint32_t>(w->shape()[e.dim]), e.size);
        EXPECT_LE(e.size, e.extent);
    }
    EXPECT_EQ(shift, dw->port(OZM_NN_PORT_INPUT, 2)->tensor());
}

TEST(ozm_nn_graph_transform_batchnorm, an_eight_bit_scale_is_relabelled_in_place) {
    pass_graph g({"in: INPUT u8[1,2,2,4]", "s: CONST u8[1,1,1,4]", "h: CONST f32[1,1,1,4] none",
                  "bn: BATCHNORM(in, s, h) u8[1,2,2,4]", "out: OUTPUT(bn)"});
    g.set_data<uint8_t>("s", {1, 2, 3, 4});
    const ozm_nn_tensor* scale = g.tensor("s");
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    const ozm_nn_tensor* w = g.node("bn")->port(OZM_NN_PORT_INPUT, 1)->tensor();
    EXPECT_EQ(scale, w);
    EXPECT_EQ((ozm_nn_tensor_shape{4, 1, 1, 1}), w->shape());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), pass_graph::data_of<uint8_t>(*w));
}

TEST(ozm_nn_graph_transform_batchnorm, a_batch_normalisation_without_scale_or_shift) {
    for (const char* line : {"bn: BATCHNORM(in, -, h)", "bn: BATCHNORM(in, s)"}) {
        SCOPED_TRACE(line);
        pass_graph g({"in: INPUT", "s: CONST", "h: CONST", line});
        bool changed = false;
        EXPECT_EQ(5u, run(g, changed));
        EXPECT_FALSE(changed);
    }
}

}  // namespace
