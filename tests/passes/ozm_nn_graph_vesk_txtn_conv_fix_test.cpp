/*
 * Checks a pass that turns the 8-bit output of certain convolutions on image-like inputs into a
 * 16-bit one of the same range. Consumers that can read 16 bits stay connected directly; for the
 * others a max pool converts back to 8 bits. image_conv and with build the graphs, and the case
 * table covers whole runs. The last two tests call helpers on their own: one asks whether a
 * consumer lacks 16-bit support, the other whether a tensor is read image-major.
 */
#include "passes/ozm_nn_graph_vesk_txtn_conv_fix.h"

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
    return std::make_unique<ozm_nn_graph_vesk_txtn_conv_fix>(ozm_nn_factory::get());
}

// A three-channel image feeding a 2x2 convolution to 16 channels: weight
// volume 2 x 2 x 3 x 1024, within the txtn kernel's.
lines image_conv(const std::string& out_type, const std::string& weights = "u8[16,2,2,3]") {
    // The weights are [outputs, height, width, inputs], so their last number is the input depth
    // the convolution reads, 3 by default.
    return {"in: INPUT u8[1,8,8,3]", "w: CONST " + weights,
            "c: CONV2D(in, w) " + out_type + " tf8(0,4) stride=1,1,1,1"};
}

// Extra lines go to the end, where they may name in, w and c, since a producer has to come before
// its readers.
lines with(lines g, const std::vector<std::string>& more) {
    g.insert(g.end(), more.begin(), more.end());
    return g;
}

TEST(ozm_nn_graph_vesk_txtn_conv_fix, before_and_after) {
    // Only the width changes, not the range: tf8(0,4) becomes tf16(0,4), and an inserted pool has
    // tf8(0,4) again. An add that reads c on both ports gets one shared pool, not two.
    const std::vector<pass_case> cases = {
        {"a max pool reads 16 bits", with(image_conv("u8[1,8,8,16]"), {"m: MAXPOOL(c)"}), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf16(0,4)", "m: MAXPOOL(c) tf8(-1,1)"}},
        {"an add does not: a pool keeps 8 bits for it",
         with(image_conv("u8[1,8,8,16]"), {"a: ELEMENTWISE_ADD(c, c)"}), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf16(0,4)",
          "a: ELEMENTWISE_ADD(+MAXPOOL, +MAXPOOL) tf8(-1,1)", "+MAXPOOL: MAXPOOL(c) tf8(0,4)"}},
        {"nor does a graph output", with(image_conv("u8[1,8,8,16]"), {"out: OUTPUT(c)"}), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf16(0,4)", "out: OUTPUT(+MAXPOOL)",
          "+MAXPOOL: MAXPOOL(c) tf8(0,4)"}},
        {"a 16-bit output is skipped", with(image_conv("u16[1,8,8,16]"), {"m: MAXPOOL(c)"}), 0, false, {}},
        {"sixteen input channels leave the input channel-major",
         with(image_conv("u8[1,8,8,16]", "u8[16,2,2,16]"), {"out: OUTPUT(c)"}), 0, false, {}},
        {"a fully connected sibling of a txtn convolution turns 16-bit too",
         with(image_conv("u8[1,8,8,16]"), {"v: CONST u8[16,8,8,3]", "f: FULLY_CONNECTED(in, v) tf8(0,2)"}), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf16(0,4)", "v: CONST tf8(-1,1)",
          "f: FULLY_CONNECTED(in, v, -) tf16(0,2)"}},
    };
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_vesk_txtn_conv_fix, signed_outputs_become_int16) {
    pass_graph g(with(image_conv("i8[1,8,8,16]"), {"m: MAXPOOL(c)"}));
    ozm_nn_graph_vesk_txtn_conv_fix pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_EQ(OZM_NN_DATA_INT16, g.tensor("c")->data_type());
    EXPECT_EQ(OZM_NN_QUANT_TF16, g.quant("c").type);
    // The code limits have to widen together with the type, to -2^15 and 2^15 - 1.
    EXPECT_EQ(-32768, g.quant("c").qmin);
    EXPECT_EQ(32767, g.quant("c").qmax);
}

TEST(ozm_nn_graph_vesk_txtn_conv_fix, consumers_that_read_16_bits) {
    const struct {
        const char* child;
        bool unsupported;
    } rows[] = {
        {"x: DEPTHWISE_CONV2D(c)", false}, {"x: AVGPOOL(c)", false},           {"x: MAXPOOL(c)", false},
        {"x: ELEMENTWISE_MUL(c, c)", false}, {"x: FULLY_CONNECTED(c)", false}, {"x: RESIZE_BILINEAR(c)", false},
        {"x: RELU(c)", false},             {"x: CLAMP(c)", false},             {"x: CONV2D(c)", true},
        {"x: ELEMENTWISE_ADD(c, c)", true}, {"x: OUTPUT(c)", true},            {"x: NOP(c)", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.child);
        // A max pool reads c in each of these graphs too, so a single consumer without 16-bit
        // support is enough for true.
        pass_graph g({"in: INPUT", "c: CONV2D(in)", "m: MAXPOOL(c)", row.child});
        EXPECT_EQ(row.unsupported, ozm_nn_graph_vesk_txtn_conv_fix::has_children_with_non_supported_16bit_op(*g.node("c")));
    }
    // Without consumers there is none that lacks support, so the answer is false.
    pass_graph none({"in: INPUT", "c: CONV2D(in)"});
    EXPECT_FALSE(ozm_nn_graph_vesk_txtn_conv_fix::has_children_with_non_supported_16bit_op(*none.node("c")));
}

TEST(ozm_nn_graph_vesk_txtn_conv_fix, image_major_tensors) {
    // The input counts as image-major although a pool reads it beside the convolution, while m has
    // no readers at all.
    pass_graph g(with(image_conv("u8[1,8,8,16]"), {"m: MAXPOOL(in)"}));
    EXPECT_TRUE(require_image_major_tensor(*g.node("in")));
    EXPECT_FALSE(require_image_major_tensor(*g.node("m")));
    // The input tensor still has 3 channels here; it is the weights' depth of 16 that turns the
    // answer.
    pass_graph wide(image_conv("u8[1,8,8,16]", "u8[16,2,2,16]"));
    EXPECT_FALSE(require_image_major_tensor(*wide.node("in")));
}

}  // namespace
