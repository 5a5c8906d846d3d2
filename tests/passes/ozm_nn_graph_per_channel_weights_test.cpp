/*
 * Checks a pass that turns per-channel weights into per-tensor ones, for convolutions with a bias.
 * The weight codes are rescaled from their channel's scale to one common scale, as 8-bit values
 * when the channel scales lie close together and as 16-bit ones when they are spread, and a
 * quantised bias becomes float. The pass replaces tensors instead of editing them, so the tests
 * fetch each tensor again after the run. layer() builds the usual graph and run() applies the pass
 * to it.
 */
#include "passes/ozm_nn_graph_per_channel_weights.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;

// Symmetric signed channels of these bounds, scale bound / 127.
ozm_nn_quant per_channel(ozm_nn_quant_type kind, const std::vector<float>& bounds, int64_t qmax) {
    ozm_nn_quant q;
    q.type = kind;
    q.is_signed = true;
    for (float b : bounds) {
        q.per_channel_range.push_back({-b, b});
        // Each entry is offset, scale, lowest and highest code. A bound of 1.27 with qmax 127
        // gives scale 0.01 and codes -127 to 127, so zero always has code 0.
        q.per_channel.push_back({0, b / static_cast<float>(qmax), -qmax, qmax});
    }
    return q;
}

// in (scale 0.01) -> conv with two output channels of weights 10 and 100.
pass_graph layer(const std::vector<float>& bounds, const std::string& bias) {
    pass_graph g({"in: INPUT tf8(0,2.55)", "w: CONST i8[2,1,1,1]", "b: CONST " + bias, "c: CONV2D(in, w, b)",
                  "out: OUTPUT(c)"});
    // With bounds 1.27 and 0.5, for example, code 10 stands for 10 x 0.01 = 0.1 and code 100 for
    // 100 x 0.5 / 127, about 0.394. The bias is left for the caller to fill, as its type depends
    // on the text passed in.
    g.set_data<int8_t>("w", {10, 100});
    g.quant("w") = per_channel(OZM_NN_QUANT_TF8_PER_CHAN, bounds, 127);
    return g;
}

uint32_t run(pass_graph& g, bool& changed) {
    ozm_nn_graph_per_channel_weights pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

TEST(ozm_nn_graph_per_channel_weights, close_channel_scales_give_int8_weights_and_a_float_bias) {
    pass_graph g = layer({1.27f, 1.26f}, "u8[1,1,1,2]");
    g.set_data<uint8_t>("b", {1, 2});
    // The names are copied now because the replacements get new ones, built from these with a
    // suffix.
    const std::string weight_name = g.tensor("w")->name();
    const std::string bias_name = g.tensor("b")->name();
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_TRUE(changed);
    const ozm_nn_tensor* w = g.tensor("w");
    EXPECT_EQ(weight_name + "_transformed", w->name());
    // The node's tensor and the one the convolution reads must be the same object; otherwise the
    // layer would go on using the old weights.
    EXPECT_EQ(w, g.node("c")->get_port(OZM_NN_PORT_INPUT, 1)->tensor());
    EXPECT_EQ(OZM_NN_DATA_INT8, w->data_type());
    EXPECT_EQ(OZM_NN_QUANT_TF8, w->quantization().type);
    // The common range is that of the widest channel, so no channel's values are clipped.
    EXPECT_FLOAT_EQ(-1.27f, w->quantization().min);
    EXPECT_FLOAT_EQ(1.27f, w->quantization().max);
    // 100 x 1.26/127 is 0.992 real, 99 steps of 0.01.
    EXPECT_EQ((std::vector<int8_t>{10, 99}), pass_graph::data_of<int8_t>(*w));
    const ozm_nn_tensor* b = g.tensor("b");
    EXPECT_EQ(bias_name + "_transformed", b->name());
    EXPECT_EQ(OZM_NN_DATA_FLOAT32, b->data_type());
    EXPECT_EQ(OZM_NN_QUANT_NONE, b->quantization().type);
    EXPECT_EQ(b, g.node("c")->get_port(OZM_NN_PORT_INPUT, 2)->tensor());
}

TEST(ozm_nn_graph_per_channel_weights, each_weight_takes_the_scale_of_its_output_channel) {
    // Two output channels of two input channels, depth innermost: (o, i) at
    // 2o + i. Output channel 0 has scale 1.27/127 = 0.01, channel 1
    // 1.26/127; the tensor's scale is 0.01. Channel 0 keeps 127 and 100;
    // channel 1 gives 100 x 0.99213 = 99.2 -> 99 and 127 x 0.99213 = 126.
    // Scales taken along the input channel would give 127, 99, 100, 126.
    pass_graph g({"in: INPUT tf8(0,2.55)", "w: CONST i8[2,1,1,2]", "b: CONST f32[2,1,1,1]", "c: CONV2D(in, w, b)",
                  "out: OUTPUT(c)"});
    g.set_data<int8_t>("w", {127, 100, 100, 127});
    g.quant("w") = per_channel(OZM_NN_QUANT_TF8_PER_CHAN, {1.27f, 1.26f}, 127);
    g.set_data<float>("b", {0.0f, 0.0f});
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    // An assertion rather than an expectation, since the next line reads the storage as int8_t.
    ASSERT_EQ(OZM_NN_DATA_INT8, g.tensor("w")->data_type());
    EXPECT_EQ((std::vector<int8_t>{127, 100, 99, 126}), pass_graph::data_of<int8_t>(*g.tensor("w")));
}

TEST(ozm_nn_graph_per_channel_weights, spread_channel_scales_give_int16_weights) {
    // The bounds differ by a factor of 2.54. At a common 8-bit scale of 0.01 the second channel
    // would keep only about 50 of its 127 steps on each side, where the 16-bit form has room for
    // all of them.
    pass_graph g = layer({1.27f, 0.5f}, "f32[1,1,1,2]");
    g.set_data<float>("b", {0.5f, -0.5f});
    // The pointer is kept to show later that the same tensor object is still in place, not merely
    // an equal one.
    const ozm_nn_tensor* bias = g.tensor("b");
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_EQ(OZM_NN_DATA_INT16, g.tensor("w")->data_type());
    EXPECT_EQ(OZM_NN_QUANT_TF16, g.tensor("w")->quantization().type);
    // A float bias is not touched.
    EXPECT_EQ(bias, g.tensor("b"));
    EXPECT_EQ((std::vector<float>{0.5f, -0.5f}), g.data<float>("b"));
}

TEST(ozm_nn_graph_per_channel_weights, a_per_channel_bias_takes_the_data_scale) {
    pass_graph g = layer({1.27f, 1.27f}, "i32[1,1,1,2]");
    g.set_data<int32_t>("b", {3, 5});
    ozm_nn_quant q;
    q.type = OZM_NN_QUANT_TF32_PER_CHAN;
    q.is_signed = true;
    // A bias code is worth its channel's scale times the input scale, which is 2.55 / 255 = 0.01.
    // Code 3 at scale 1.0 becomes 0.03, and code 5 at scale 2.0 becomes 0.1.
    q.per_channel = {{0, 1.0f, -2147483647, 2147483647}, {0, 2.0f, -2147483647, 2147483647}};
    q.per_channel_range = {{-10.0f, 10.0f}, {-20.0f, 20.0f}};
    g.quant("b") = q;
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    const std::vector<float> values = g.data<float>("b");
    ASSERT_EQ(2u, values.size());
    EXPECT_FLOAT_EQ(3 * 0.01f, values[0]);
    EXPECT_FLOAT_EQ(5 * 0.02f, values[1]);
}

// A graph that is only judged gets the same replacements, with their
// types and quantisations, and no storage: nothing is requantised.
TEST(ozm_nn_graph_per_channel_weights, without_values_the_replacements_have_no_storage) {
    pass_graph g = layer({1.27f, 0.5f}, "u8[1,1,1,2]");
    g.set_data<uint8_t>("b", {1, 2});
    const std::string weight_name = g.tensor("w")->name();
    const ozm_nn_tensor_shape shape = g.tensor("w")->shape();
    ozm_nn_graph_per_channel_weights pass(ozm_nn_factory::get());
    // Has to be set before the run, which is why this test makes its own pass instead of calling
    // run().
    pass.set_values_needed(false);
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_TRUE(changed);
    // Both tensors are read through the convolution's ports, which shows that the replacements are
    // wired in even without data.
    const ozm_nn_tensor* w = g.node("c")->get_port(OZM_NN_PORT_INPUT, 1)->tensor();
    const ozm_nn_tensor* b = g.node("c")->get_port(OZM_NN_PORT_INPUT, 2)->tensor();
    EXPECT_EQ(weight_name + "_transformed", w->name());
    EXPECT_EQ(OZM_NN_DATA_INT16, w->data_type());
    EXPECT_EQ(OZM_NN_QUANT_TF16, w->quantization().type);
    EXPECT_EQ(shape, w->shape());
    EXPECT_EQ(OZM_NN_DATA_FLOAT32, b->data_type());
    for (const ozm_nn_tensor* t : {w, b}) {
        EXPECT_EQ(nullptr, t->storage().data);
        EXPECT_EQ(0u, t->storage().size);
    }
}

// A layer whose weights cannot be converted (a channel list shorter than
// its channels) stops the pass there, its weights replaced, the layers
// before it rewritten and those after it not.
TEST(ozm_nn_graph_per_channel_weights, a_failed_conversion_stops_at_its_layer) {
    // Three layers in a row, with the broken one in the middle: w2 has three output channels, but
    // the loop below gives each weight tensor only two channel entries.
    pass_graph g({"in: INPUT tf8(0,2.55)", "w1: CONST i8[2,1,1,1]", "b1: CONST f32[2,1,1,1]",
                  "c1: CONV2D(in, w1, b1)", "w2: CONST i8[3,1,1,1]", "b2: CONST f32[3,1,1,1]",
                  "c2: CONV2D(c1, w2, b2)", "w3: CONST i8[2,1,1,1]", "b3: CONST f32[2,1,1,1]",
                  "c3: CONV2D(c2, w3, b3)", "out: OUTPUT(c3)"});
    g.set_data<int8_t>("w1", {10, 100});
    g.set_data<int8_t>("w2", {10, 100, 50});
    g.set_data<int8_t>("w3", {10, 100});
    for (const char* w : {"w1", "w2", "w3"}) {
        g.quant(w) = per_channel(OZM_NN_QUANT_TF8_PER_CHAN, {1.27f, 0.5f}, 127);
    }
    for (const char* b : {"b1", "b3"}) g.set_data<float>(b, {0.0f, 0.0f});
    g.set_data<float>("b2", {0.0f, 0.0f, 0.0f});
    bool changed = false;
    // An error does not mean an untouched graph: changed is true because c1 was already rewritten.
    EXPECT_EQ(5u, run(g, changed));
    EXPECT_TRUE(changed);
    const auto weights_of = [&](const char* layer) { return g.node(layer)->get_port(OZM_NN_PORT_INPUT, 1)->tensor(); };
    EXPECT_EQ(OZM_NN_QUANT_TF16, weights_of("c1")->quantization().type);
    // Steps of 1.27 / 32767: 10 x 0.01 is 2580.1 of them, 100 x 0.5 / 127 is
    // 10157.8.
    EXPECT_EQ((std::vector<int16_t>{2580, 10158}), pass_graph::data_of<int16_t>(*weights_of("c1")));
    // The new weights of c2 were put in place before the conversion failed, so their type alone
    // does not tell whether their data is usable. Only the status does.
    EXPECT_EQ(OZM_NN_QUANT_TF16, weights_of("c2")->quantization().type);
    EXPECT_EQ(OZM_NN_QUANT_TF8_PER_CHAN, weights_of("c3")->quantization().type);
}

TEST(ozm_nn_graph_per_channel_weights, refusals) {
    // The two failing rows return different codes: 5 when the bias input is missing, 2 when the
    // channels have no ranges to build a common one from. Both leave changed false.
    const std::vector<pass_case> cases = {
        {"per-tensor weights are left alone",
         {"in: INPUT", "w: CONST i8[2,1,1,1] tf8(-1,1)", "b: CONST", "c: CONV2D(in, w, b)"},
         0,
         false,
         {}},
        {"a layer without a bias", {"in: INPUT", "w: CONST i8[2,1,1,1] pc8", "c: CONV2D(in, w)"}, 5, false, {}},
        {"channels without ranges have no per-tensor form",
         {"in: INPUT", "w: CONST i8[2,1,1,1] pc8unset", "b: CONST", "c: CONV2D(in, w, b)"}, 2, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, [] {
        return std::make_unique<ozm_nn_graph_per_channel_weights>(ozm_nn_factory::get());
    });
}

}  // namespace
