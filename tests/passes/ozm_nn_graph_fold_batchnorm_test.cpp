/*
 * Folds a BATCHNORM into the convolution before it and checks the new weights and bias, the
 * rewired graph and the cases that must stay as they are. The scale s multiplies weights and bias
 * per output channel, and the shift h is then added to the bias. Each test builds a graph from
 * text, fills the constants by name, runs the pass once per graph and compares listing, data or
 * printed message. Ids of tensors whose node folds away are read before the run.
 */
#include "passes/ozm_nn_graph_fold_batchnorm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_logging.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;
using lines = std::vector<std::string>;

// Two output channels of two input channels: per output channel c the
// weights become W x s[c] and the bias b[c] x s[c] + h[c].
const lines float_layer = {"in: INPUT f32[1,1,1,2]",
                           "w: CONST f32[2,1,1,2]",
                           "b: CONST f32[2,1,1,1]",
                           "conv: CONV2D(in, w, b) f32[1,1,1,2]",
                           "s: CONST f32[1,1,1,2]",
                           "h: CONST f32[1,1,1,2]",
                           "bn: BATCHNORM(conv, s, h) f32[1,1,1,2] id=70",
                           "out: OUTPUT(bn)"};

// Fits any graph whose w, b, s and h have the shapes of float_layer. The two scales differ, so a
// scale applied along the wrong dimension shows: the innermost one would turn the weights into 2,
// 20, 6, 40 instead of 2, 4, 30, 40.
void fill_float_layer(pass_graph& g) {
    g.set_data<float>("w", {1, 2, 3, 4});
    g.set_data<float>("b", {1, 2});
    g.set_data<float>("s", {2, 10});
    g.set_data<float>("h", {0.5f, -1});
}

TEST(ozm_nn_graph_fold_batchnorm, folds_per_output_channel) {
    pass_graph g(float_layer);
    fill_float_layer(g);
    // Saved now, since the name bn can no longer be looked up once the node is folded.
    const uint32_t output_id = g.tensor("bn")->id();
    const uint32_t weights_id = g.tensor("w")->id();
    const uint32_t bias_id = g.tensor("b")->id();
    ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "b: CONST", "conv: CONV2D(in, w, b)", "out: OUTPUT(conv)"}), g.listing());
    // Output channel 0 is scaled by 2, channel 1 by 10: the scale follows
    // the outermost (output channel) dimension, not the innermost.
    EXPECT_EQ((std::vector<float>{2, 4, 30, 40}), g.data<float>("w"));
    // The bias is scaled first and shifted second: 1 x 2 + 0.5 = 2.5 and 2 x 10 - 1 = 19. Shifting
    // first would give 3 and 10.
    EXPECT_EQ((std::vector<float>{2.5f, 19}), g.data<float>("b"));
    // The layer must read the tensor that holds the folded values, not a detached copy of it.
    EXPECT_EQ(g.tensor("w"), g.node("conv")->port(OZM_NN_PORT_INPUT, 1)->tensor());
    // The constants keep their ids although their contents change, so a reference by id stays
    // valid.
    EXPECT_EQ(weights_id, g.tensor("w")->id());
    EXPECT_EQ(bias_id, g.tensor("b")->id());
    // The graph output keeps its tensor id.
    EXPECT_EQ(output_id, g.tensor("conv")->id());
    // Compared as a whole value, so the tensor must carry the graph output flag and no other.
    EXPECT_EQ(static_cast<uint32_t>(OZM_NN_TENSOR_GRAPH_OUTPUT), g.tensor("conv")->flag());
    // The layer records the id of the node it absorbed, here the 70 given to bn.
    EXPECT_EQ((std::vector<uint32_t>{70}), g.node("conv")->combined_ids());
}

// In a depthwise layer each input channel has its own filters, so a scale entry belongs to a pair
// of channel and multiplier, not to the outermost weight dimension alone.
TEST(ozm_nn_graph_fold_batchnorm, depthwise_channels_count_the_multiplier) {
    // Two channels of multiplier 2: output channel c x 2 + m.
    pass_graph g({"in: INPUT f32[1,1,1,2]", "w: CONST f32[2,1,1,2]", "b: CONST f32[1,1,1,4]",
                  "dw: DEPTHWISE_CONV2D(in, w, b) f32[1,1,1,4]", "s: CONST f32[1,1,1,4]", "h: CONST f32[1,1,1,4]",
                  "bn: BATCHNORM(dw, s, h) f32[1,1,1,4]", "p: MAXPOOL(bn)"});
    g.set_data<float>("w", {1, 1, 1, 1});
    g.set_data<float>("b", {0, 0, 0, 0});
    g.set_data<float>("s", {1, 2, 3, 4});
    g.set_data<float>("h", {1, 1, 1, 1});
    ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // All weights were 1, so the result shows which scale each one met: channel 1, multiplier 0 is
    // output channel 1 x 2 + 0 = 2 and takes s[2] = 3.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), g.data<float>("w"));
    // The bias was 0, so scaling leaves it at 0 and only the shift of 1 remains.
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), g.data<float>("b"));
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "b: CONST", "dw: DEPTHWISE_CONV2D(in, w, b)", "p: MAXPOOL(dw)"}),
              g.listing());
}

// Weights are decoded, scaled and encoded again over a new range, while the bias changes its data
// type to float. The stored codes have a scale of 2.55 / 255 = 0.01, so code 100 stands for 1.
TEST(ozm_nn_graph_fold_batchnorm, eight_bit_weights_stay_eight_bit_and_the_bias_becomes_float) {
    pass_graph g({"in: INPUT", "w: CONST u8[2,1,1,2] tf8(0,2.55)", "b: CONST u8[2,1,1,1] tf8(0,2.55)",
                  "conv: CONV2D(in, w, b)", "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]",
                  "bn: BATCHNORM(conv, s, h)", "out: OUTPUT(bn)"});
    g.set_data<uint8_t>("w", {100, 200, 50, 0});  // 1, 2, 0.5, 0
    g.set_data<uint8_t>("b", {100, 50});          // 1, 0.5
    g.set_data<float>("s", {2, 3});
    g.set_data<float>("h", {0, 0});
    ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    const ozm_nn_tensor* w = g.tensor("w");
    EXPECT_EQ(OZM_NN_DATA_UINT8, w->data_type());
    // Folded 2, 4, 1.5, 0: the new range is that of the folded values.
    EXPECT_EQ("tf8(0,4)", pass_graph::quant_text(w->quantization()));
    const std::vector<uint8_t> codes = g.data<uint8_t>("w");
    const float folded[] = {2, 4, 1.5f, 0};
    ASSERT_EQ(4u, codes.size());
    for (size_t i = 0; i < 4; ++i) {
        // The new scale is 4 / 255, and rounding to a code may miss the real value by half a step.
        // For 1.5 the quotient is 95.625, stored as 96, which decodes to about 1.506. The range
        // starts at 0, so no offset enters the product.
        EXPECT_NEAR(folded[i], codes[i] * w->quantization().scale, w->quantization().scale / 2) << i;
    }
    EXPECT_EQ(OZM_NN_DATA_FLOAT32, g.tensor("b")->data_type());
    const std::vector<float> bias = g.data<float>("b");
    ASSERT_EQ(2u, bias.size());
    // Bias 1 x 2 = 2 and 0.5 x 3 = 1.5; the tolerance covers the float error of decoding with a
    // scale of 0.01.
    EXPECT_NEAR(2.0f, bias[0], 1e-5f);
    EXPECT_NEAR(1.5f, bias[1], 1e-5f);
}

// Signed weights of real values 1, -0.5 | 0.25, -1.28 (two output
// channels) scaled by 2 and -1 fold to 2, -1 | -0.25, 1.28. Their new range
// is [-1, 2] over the type's whole signed integer range:
// - 8 bits: scale 3/255, offset round(-1 / scale) + 128 = -85 + 128 = 43,
//   codes round(x / scale) - 43: 170 - 43 = 127, -85 - 43 = -128,
//   round(-21.25) - 43 = -64, round(108.8) - 43 = 66;
// - 16 bits: scale 3/65535, offset -21845 + 32768 = 10923, codes
//   43690 - 10923 = 32767, -32768, round(-5461.25) - 10923 = -16384,
//   round(27961.6) - 10923 = 17039.
struct signed_fold_case {
    const char* weights;
    ozm_nn_data_type type;
    std::vector<int32_t> codes;    // stored before the fold
    std::vector<int32_t> folded;   // stored after it
};

// Widens both code sizes to int32_t so that one expected vector type serves the 8-bit and the
// 16-bit case.
std::vector<int32_t> codes_of(pass_graph& g, const char* name) {
    const ozm_nn_tensor* t = g.tensor(name);
    std::vector<int32_t> out;
    if (t->element_size() == 1) {
        // The bytes are read unsigned and need the cast to get their sign back: byte 128 is code
        // -128. Widening it directly would give 128.
        for (uint8_t c : g.data<uint8_t>(name)) out.push_back(static_cast<int8_t>(c));
    } else {
        for (int16_t c : g.data<int16_t>(name)) out.push_back(c);
    }
    return out;
}

// Writes codes in the width of the tensor. Any type other than INT8 is stored as 16 bits, and the
// conversion narrows without a check, so the codes must already fit the type.
void set_codes(pass_graph& g, const char* name, ozm_nn_data_type type, const std::vector<int32_t>& codes) {
    if (type == OZM_NN_DATA_INT8) {
        g.set_data<int8_t>(name, std::vector<int8_t>(codes.begin(), codes.end()));
    } else {
        g.set_data<int16_t>(name, std::vector<int16_t>(codes.begin(), codes.end()));
    }
}

TEST(ozm_nn_graph_fold_batchnorm, signed_weights_keep_their_type_signedness_and_integer_range) {
    const signed_fold_case cases[] = {
        // Scale 2.55/255 = 0.01, offset 0.
        {"w: CONST i8[2,1,1,2] tf8(-1.28,1.27)", OZM_NN_DATA_INT8, {100, -50, 25, -128}, {127, -128, -64, 66}},
        // Scale 655.35/65535 = 0.01, offset 0.
        {"w: CONST i16[2,1,1,2] tf16(-327.68,327.67)", OZM_NN_DATA_INT16, {100, -50, 25, -128},
         {32767, -32768, -16384, 17039}},
    };
    for (const signed_fold_case& c : cases) {
        SCOPED_TRACE(c.weights);
        pass_graph g({"in: INPUT", c.weights, "b: CONST f32[2,1,1,1]", "conv: CONV2D(in, w, b)",
                      "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h)", "out: OUTPUT(bn)"});
        set_codes(g, "w", c.type, c.codes);
        // Bias and shift are both zero, which leaves the weights as the only values the fold can
        // change.
        g.set_data<float>("b", {0, 0});
        // The negative scale mirrors the second channel, so its former minimum of -1.28 becomes
        // its maximum. The limits of the new range can only be found after scaling.
        g.set_data<float>("s", {2, -1});
        g.set_data<float>("h", {0, 0});
        ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
        bool changed = false;
        ASSERT_EQ(0u, g.run(pass, changed));
        EXPECT_TRUE(changed);
        const ozm_nn_tensor* w = g.tensor("w");
        EXPECT_EQ(c.type, w->data_type());
        EXPECT_TRUE(w->quantization().is_signed);
        // The signed layout must not widen the real range: the text still shows the smallest and
        // largest folded weight.
        EXPECT_EQ(c.type == OZM_NN_DATA_INT8 ? "tf8(-1,2)" : "tf16(-1,2)", pass_graph::quant_text(w->quantization()));
        // Limits and offset belong together. With 8 bits a code decodes as (code + 43) x 3 / 255,
        // so -128 gives -1 and 127 gives 2.
        EXPECT_EQ(c.type == OZM_NN_DATA_INT8 ? -128 : -32768, w->quantization().qmin);
        EXPECT_EQ(c.type == OZM_NN_DATA_INT8 ? 127 : 32767, w->quantization().qmax);
        EXPECT_EQ(c.type == OZM_NN_DATA_INT8 ? 43 : 10923, w->quantization().offset);
        EXPECT_EQ(c.folded, codes_of(g, "w"));
    }
}

// A refusal may be an error status or a plain no-match: shared weights end with 0, a missing bias
// with 5 and the other rows with 2. In each case changed stays false and the graph is untouched.
TEST(ozm_nn_graph_fold_batchnorm, refusals_change_nothing) {
    const std::vector<pass_case> cases = {
        {"per-channel weights",
         {"in: INPUT", "w: CONST u8[2,1,1,2] pc8", "b: CONST f32[2,1,1,1]", "conv: CONV2D(in, w, b)",
          "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h)"},
         2, false, {}},
        // A range over 32-bit codes is too fine for its offset to be
        // derived, so 32-bit weights are not folded.
        {"32-bit signed weights",
         {"in: INPUT", "w: CONST i32[2,1,1,2] tf32(-1,1)", "b: CONST f32[2,1,1,1]", "conv: CONV2D(in, w, b)",
          "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h)"},
         2, false, {}},
        {"a layer without a bias",
         {"in: INPUT", "w: CONST f32[2,1,1,2]", "conv: CONV2D(in, w, -)", "s: CONST f32[1,1,1,2]",
          "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h)"},
         5, false, {}},
        {"weights shared with another layer are declined",
         {"in: INPUT", "w: CONST f32[2,1,1,2]", "b: CONST f32[2,1,1,1]", "conv: CONV2D(in, w, b)",
          "other: CONV2D(in, w, b)", "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h)"},
         0, false, {}},
        {"a scale of another channel count",
         {"in: INPUT", "w: CONST f32[2,1,1,2]", "b: CONST f32[2,1,1,1]", "conv: CONV2D(in, w, b)",
          "s: CONST f32[1,1,1,3]", "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h)"},
         2, false, {}},
    };
    for (const pass_case& c : cases) {
        SCOPED_TRACE(c.what);
        pass_graph g(c.before);
        // The listing shows nodes and edges but no constant values, so float weights need a
        // comparison of their own further down.
        const lines before = g.listing();
        // Data of the right size for every constant.
        for (const char* name : {"w", "b", "s", "h"}) {
            // The row for a layer without a bias has no constant b.
            if (!g.has(name)) {
                continue;
            }
            const ozm_nn_tensor* t = g.tensor(name);
            // Element count as the product of the dimensions; shape [2,1,1,2] gives 4.
            size_t n = 1;
            for (int d : t->shape()) {
                n *= static_cast<size_t>(d);
            }
            if (t->data_type() == OZM_NN_DATA_FLOAT32) {
                g.set_data<float>(name, std::vector<float>(n, 1.0f));
            } else {
                // Other types are filled as raw bytes, so the count is multiplied by the element
                // size: four i32 elements need 16 bytes.
                g.set_data<uint8_t>(name, std::vector<uint8_t>(n * t->element_size(), 1));
            }
        }
        // Taken after the fill and before the run. For weights that are not float it stays empty,
        // and the check after the run is skipped.
        const std::vector<float> weights = g.tensor("w")->data_type() == OZM_NN_DATA_FLOAT32 ? g.data<float>("w")
                                                                                           : std::vector<float>{};
        ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
        bool changed = false;
        EXPECT_EQ(c.status, g.run(pass, changed));
        EXPECT_EQ(c.changed, changed);
        EXPECT_EQ(before, g.listing());
        if (!weights.empty()) {
            EXPECT_EQ(weights, g.data<float>("w"));
        }
    }
}

// Either constant can be the per-channel one, and the message has to say which. It prints ids in
// hexadecimal, so the id=70 of bn appears as 0x46.
TEST(ozm_nn_graph_fold_batchnorm, a_per_channel_refusal_names_the_layer_and_the_reason) {
    struct row {
        const char* weights;
        const char* scale;
        const char* message;
    } rows[] = {
        {"w: CONST u8[2,1,1,2] pc8", "s: CONST f32[1,1,1,2]",
         "fold_batchnorm_into_conv_and_deconv: batch normalisation 0x46 cannot be folded into CONV2D node 0x7: "
         "per-channel weights\n"},
        {"w: CONST f32[2,1,1,2]", "s: CONST u8[1,1,1,2] pc8",
         "fold_batchnorm_into_conv_and_deconv: batch normalisation 0x46 cannot be folded into CONV2D node 0x7: "
         "per-channel scale\n"},
    };
    // The logging level outlives this test, so it is saved here and restored after the loop. The
    // loop uses only EXPECT checks; a failed ASSERT would return early and leave the level changed
    // for later tests.
    const uint32_t level = ozm_nn_logging::level();
    ozm_nn_logging::set_level(2);
    for (const row& r : rows) {
        SCOPED_TRACE(r.weights);
        pass_graph g({"in: INPUT", r.weights, "b: CONST f32[2,1,1,1]", "conv: CONV2D(in, w, b) id=7", r.scale,
                      "h: CONST f32[1,1,1,2]", "bn: BATCHNORM(conv, s, h) id=70", "out: OUTPUT(bn)"});
        ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
        bool changed = false;
        // Capturing covers the run alone, and the whole output is compared, so one extra printed
        // line would fail the row.
        testing::internal::CaptureStdout();
        const uint32_t status = g.run(pass, changed);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(2u, status);
        EXPECT_EQ(r.message, printed);
    }
    ozm_nn_logging::set_level(level);
}

// The fold of bn may drop its own edges to s and h but not the constants, because bn2 still reads
// them. The producer of bn2 is the graph input, so bn2 has no layer to fold into and stays.
TEST(ozm_nn_graph_fold_batchnorm, a_shared_scale_constant_stays_for_its_other_reader) {
    pass_graph g({"in: INPUT f32[1,1,1,2]", "w: CONST f32[2,1,1,2]", "b: CONST f32[2,1,1,1]",
                  "conv: CONV2D(in, w, b) f32[1,1,1,2]", "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]",
                  "bn: BATCHNORM(conv, s, h) f32[1,1,1,2]", "bn2: BATCHNORM(in, s, h) f32[1,1,1,2]",
                  "out: OUTPUT(bn)"});
    fill_float_layer(g);
    ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "b: CONST", "conv: CONV2D(in, w, b)", "s: CONST", "h: CONST",
                     "bn2: BATCHNORM(in, s, h)", "out: OUTPUT(conv)"}),
              g.listing());
}

TEST(ozm_nn_graph_fold_batchnorm, a_batchnorm_without_consumers_leaves_no_dangling_edge) {
    pass_graph g({"in: INPUT f32[1,1,1,2]", "w: CONST f32[2,1,1,2]", "b: CONST f32[2,1,1,1]",
                  "conv: CONV2D(in, w, b) f32[1,1,1,2]", "s: CONST f32[1,1,1,2]", "h: CONST f32[1,1,1,2]",
                  "bn: BATCHNORM(conv, s, h) f32[1,1,1,2]"});
    fill_float_layer(g);
    ozm_nn_graph_fold_batchnorm pass(ozm_nn_factory::get());
    bool changed = false;
    // The bypass finds no consumer to join (2); the fold itself is done.
    EXPECT_EQ(2u, g.run(pass, changed));
    // Despite the status of 2, bn and its two constants are gone from the graph.
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "b: CONST", "conv: CONV2D(in, w, b)"}), g.listing());
    // The former edge to bn is kept in two places, the pairs of the output port and the list of
    // children. Both must be empty, or one would still refer to the removed node.
    EXPECT_EQ(0u, g.node("conv")->port(OZM_NN_PORT_OUTPUT, 0)->pair_count());
    EXPECT_TRUE(g.node("conv")->children().empty());
}

}  // namespace
