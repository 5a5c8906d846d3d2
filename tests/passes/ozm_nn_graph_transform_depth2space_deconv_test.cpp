/*
 * Checks the pass that folds a convolution followed by a depth-to-space node into one strided
 * deconvolution. A graph is built from a set of sizes, then weights, bias and padding are filled
 * in, and only then does the pass run, since its result depends on all three. The first test
 * follows a full rewrite; later ones vary padding, weight order, bias encoding and sizes one at a
 * time. Below, r is the block size, k the kernel size, and Cd = Cout / r^2 the channels left after
 * depth-to-space. Status 0 covers both a rewrite and a graph left alone, so the changed flag or
 * the listing has to tell them apart.
 */
#include "passes/ozm_nn_graph_transform_depth2space_deconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

// in [1,H,W,Cin] -> conv (weights w [Cout,k,k,Cin], bias b) -> d2s -> out.
struct net {
    // The first three sizes describe the input, k is the side of the square kernel, cout the
    // convolution's output channels and block the side of the depth-to-space block.
    int h, w, cin, k, cout, block;
};

// The order of these lines matters: tests replace l[2] to give the bias another type, so the bias
// has to stay third. Passing "-" as the bias leaves the convolution's third input open while the
// constant b stays in the graph, and a further line is appended at the end.
lines d2s_net(const net& n, const std::string& bias = "b", const std::string& more = "") {
    auto shape = [](int a, int b, int c, int d) {
        return "[" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d) + "]";
    };
    lines l = {"in: INPUT u8" + shape(1, n.h, n.w, n.cin),
               "w: CONST u8" + shape(n.cout, n.k, n.k, n.cin),
               "b: CONST f32" + shape(n.cout, 1, 1, 1),
               "conv: CONV2D(in, w, " + bias + ") id=7 u8" + shape(1, n.h, n.w, n.cout) + " tf8(-2,2)",
               "d2s: DEPTH2SPACE(conv) id=8 u8" + shape(1, n.h * n.block, n.w * n.block, n.cout / n.block / n.block),
               "out: OUTPUT(d2s)"};
    if (!more.empty()) {
        l.push_back(more);
    }
    return l;
}

// Channel-major weights whose element (o, y, x, i) holds code(o, y, x, i).
template <class Code>
void channel_major_weights(pass_graph& g, Code code) {
    // Element (o, y, x, i) lands at o + Cout x (i + Cin x (x + k x y)), so the output channel
    // varies fastest. With Cout 4, Cin 1 and k 2, element (3, 0, 1, 0) is at 3 + 4 x 1 = 7. The
    // loops below must nest in exactly the reverse of the order given to alloc_tensor, or codes
    // end up at the wrong coordinates.
    ozm_nn_tensor* t = g.tensor("w");
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_EQ(0u, ozm_nn_helper::alloc_tensor(*t, {OZM_NN_DIM_BATCH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH,
                                                   OZM_NN_DIM_HEIGHT}));
    const ozm_nn_tensor_shape& s = t->shape();
    uint8_t* d = t->storage().data + t->storage().offset;
    for (int y = 0; y < s[1]; ++y) {
        for (int x = 0; x < s[2]; ++x) {
            for (int i = 0; i < s[3]; ++i) {
                for (int o = 0; o < s[0]; ++o) {
                    *d++ = static_cast<uint8_t>(code(o, y, x, i));
                }
            }
        }
    }
}

// The pads are (before, after) pairs in the order batch, height, width, depth, and stay empty for
// the types that carry no explicit amounts.
void set_padding(pass_graph& g, ozm_nn_padding_type type, std::vector<std::pair<int32_t, int32_t>> pads = {}) {
    ozm_nn_padding p;
    p.type = type;
    p.custom.pads = pads;
    ASSERT_EQ(0u, g.node("conv")->prop_container().set_padding(p));
}

uint32_t run(pass_graph& g, bool& changed) {
    ozm_nn_graph_transform_depth2space_deconv pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

// Here Cd = 32 / 4 = 8, so depth-to-space turns the 8 x 8 x 32 result into 16 x 16 x 8.
const net example = {8, 8, 16, 3, 32, 2};

TEST(ozm_nn_graph_transform_depth2space_deconv, a_convolution_and_depth_to_space_become_one_deconvolution) {
    pass_graph g(d2s_net(example));
    channel_major_weights(g, [](int, int, int, int) { return 1; });
    g.set_data<float>("b", std::vector<float>(32, 0.0f));
    set_padding(g, OZM_NN_PADDING_SAME);
    // Kept from before the run to show that the deconvolution writes into the very tensor that
    // depth-to-space wrote, so its reader sees the same object.
    const ozm_nn_tensor* result = g.tensor("d2s");
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_TRUE(changed);
    // The old constants go as well, because nothing else reads them; a later test covers weights
    // with a second reader.
    EXPECT_FALSE(g.has("conv") || g.has("d2s") || g.has("w") || g.has("b"));
    ozm_nn_node_base* deconv = g.node("Deconv_d2s");
    ASSERT_NE(nullptr, deconv);
    EXPECT_EQ(OZM_NN_OP_DECONV, deconv->op_type());
    // The new node takes the id of the depth-to-space node, and the combined ids keep a record of
    // both nodes it replaces.
    EXPECT_EQ(8u, deconv->id());
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), deconv->combined_ids());
    EXPECT_EQ((lines{"in: INPUT", "out: OUTPUT(+Deconv_d2s)", "+Weights: CONST", "+Bias: CONST",
                     "+Deconv_d2s: DECONV(in, +Weights, +Bias)"}),
              g.listing());
    EXPECT_EQ(g.node("in"), deconv->port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner());
    EXPECT_EQ(result, g.tensor("Deconv_d2s"));
    EXPECT_EQ("tf8(-2,2)", pass_graph::quant_text(result->quantization()));

    const ozm_nn_prop_container& p = deconv->prop_container();
    // The stride equals the block size: each input position now yields a 2 x 2 block of outputs.
    EXPECT_EQ((ozm_nn_dims_info{1, 2, 2, 1}), p.stride());
    EXPECT_EQ(OZM_NN_PADDING_CUSTOM, p.padding().type);
    // These pads keep the output size: (8 - 1) x 2 + 6 - 2 - 2 = 16, the height that
    // depth-to-space gave.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2, 2}, {2, 2}, {0, 0}}), p.padding().custom.pads);

    const ozm_nn_port_base* w = deconv->port(OZM_NN_PORT_INPUT, 1)->pair_port(0);
    const ozm_nn_port_base* b = deconv->port(OZM_NN_PORT_INPUT, 2)->pair_port(0);
    EXPECT_EQ("Weights", w->owner()->name());
    EXPECT_EQ("Bias", b->owner()->name());
    // The shape is Cd, k x r, k x r, Cin: 32 / 4 = 8 channels and 3 x 2 = 6 on each side. The
    // kernel grows by r because the r^2 channels of a block become positions within it.
    EXPECT_EQ((ozm_nn_tensor_shape{8, 6, 6, 16}), w->tensor()->shape());
    EXPECT_TRUE(ozm_nn_graph_transform_depth2space_deconv::is_channel_major(*w->tensor()));
    EXPECT_EQ((ozm_nn_tensor_shape{8, 1, 1, 1}), b->tensor()->shape());
    EXPECT_EQ(std::vector<float>(8, 0.0f), pass_graph::data_of<float>(*b->tensor()));
}

TEST(ozm_nn_graph_transform_depth2space_deconv, padding_follows_the_convolution) {
    struct row {
        const char* what;
        ozm_nn_padding_type type;
        std::vector<std::pair<int32_t, int32_t>> pads;
        uint32_t status;
        // Read only where the status is 0; refused rows leave it at 0 as filler.
        int32_t expected;  // the deconvolution's padding each side
    };
    const row rows[] = {
        {"valid: no padding, (k - 1) x r", OZM_NN_PADDING_VALID, {}, 0, 4},
        {"same: one each way", OZM_NN_PADDING_SAME, {}, 0, 2},
        {"custom, the same both sides", OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 1}, {1, 1}, {0, 0}}, 0, 2},
        {"custom before 1 after 2 in height", OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 2}, {1, 1}, {0, 0}}, 2, 0},
        {"unknown", OZM_NN_PADDING_UNKNOWN, {}, 5, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The bias b gets no data in this test. An empty bias counts as zero here, so the padding
        // alone decides each row's outcome.
        pass_graph g(d2s_net(example));
        channel_major_weights(g, [](int, int, int, int) { return 1; });
        set_padding(g, r.type, r.pads);
        bool changed = false;
        ASSERT_EQ(r.status, run(g, changed));
        if (r.status == 0) {
            // Height before and width after are compared, so one pair of checks touches both
            // dimensions and both sides.
            EXPECT_EQ(r.expected, g.node("Deconv_d2s")->prop_container().padding().custom.pads[1].first);
            EXPECT_EQ(r.expected, g.node("Deconv_d2s")->prop_container().padding().custom.pads[2].second);
        }
    }
}

TEST(ozm_nn_graph_transform_depth2space_deconv, weights_are_flipped_and_split_by_remainder) {
    // r = 2, Cd = 1, a 2x2 kernel: destination (0, y, x, 0) is stored at
    // x + 4y.
    pass_graph g(d2s_net({4, 4, 1, 2, 4, 2}));
    // The codes identify their source: tens give the channel, units the position (1, 2, 4 or 5).
    // The largest is 3 x 10 + 3 + 1 + 1 = 35, which fits in 8 bits, so a misplaced weight shows up
    // as a different number.
    channel_major_weights(g, [](int o, int y, int x, int) { return o * 10 + y * 3 + x + 1; });
    set_padding(g, OZM_NN_PADDING_SAME);
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    const ozm_nn_tensor* w = g.node("Deconv_d2s")->port(OZM_NN_PORT_INPUT, 1)->tensor();
    ASSERT_EQ((ozm_nn_tensor_shape{1, 4, 4, 1}), w->shape());
    const std::vector<uint8_t> d = pass_graph::data_of<uint8_t>(*w);
    ASSERT_EQ(16u, d.size());
    // The values below fit this rule: destination (y, x) takes channel (y % 2) x 2 + x % 2 from
    // source (1 - y / 2, 1 - x / 2). For (0, 0) that is channel 0 at (1, 1), with code 0 + 3 + 1 +
    // 1 = 5. The flip is needed because a deconvolution spreads an input over its outputs, where a
    // convolution gathers inputs into one output.
    EXPECT_EQ(5, d[0]);   // (0, 0): channel 0 at (1, 1)
    EXPECT_EQ(25, d[4]);  // (1, 0): channel 2
    EXPECT_EQ(15, d[1]);  // (0, 1): channel 1
    EXPECT_EQ(35, d[5]);  // (1, 1): channel 3
    EXPECT_EQ(1, d[10]);  // (2, 2): channel 0 at (0, 0)
}

TEST(ozm_nn_graph_transform_depth2space_deconv, convolutions_that_are_not_rewritten) {
    {
        SCOPED_TRACE("a bias that is not zero");
        pass_graph g(d2s_net(example));
        channel_major_weights(g, [](int, int, int, int) { return 1; });
        std::vector<float> bias(32, 0.0f);
        // Only the last of the 32 values differs from zero, so a check that stopped early would
        // miss it.
        bias[31] = 0.5f;
        g.set_data<float>("b", bias);
        const lines before = g.listing();
        bool changed = false;
        // A bias that is not zero is no error: the status is 0 and the graph stays as it was. The
        // weight order below, in contrast, is refused with status 5.
        EXPECT_EQ(0u, run(g, changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(before, g.listing());
    }
    {
        SCOPED_TRACE("weights stored depth innermost");
        pass_graph g(d2s_net(example));
        g.set_data<uint8_t>("w", std::vector<uint8_t>(32 * 9 * 16, 1));
        set_padding(g, OZM_NN_PADDING_SAME);
        bool changed = false;
        EXPECT_EQ(5u, run(g, changed));
        EXPECT_TRUE(g.has("conv"));
    }
}

// A framework's bias is 32-bit codes: those of a real bias are small
// integers, which as float bit patterns would read as zero.
TEST(ozm_nn_graph_transform_depth2space_deconv, an_integer_bias_is_zero_only_when_every_code_is) {
    // The last code is again the one that varies. As a float bit pattern, -1 would be a NaN, while
    // 1000 would be a tiny denormal.
    const struct {
        const char* what;
        int32_t last_code;
        bool rewritten;
    } cases[] = {{"a code of 1000", 1000, false}, {"a code of -1", -1, false}, {"every code 0", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines l = d2s_net(example);
        // The range is symmetric, so the offset is 0 and the code 0 stands for zero.
        l[2] = "b: CONST i32[32,1,1,1] tf32(-4,4)";
        pass_graph g(l);
        channel_major_weights(g, [](int, int, int, int) { return 1; });
        std::vector<int32_t> bias(32, 0);
        bias[31] = c.last_code;
        g.set_data<int32_t>("b", bias);
        // The predicate has to be asked before the run, because a rewrite removes b from the
        // graph.
        EXPECT_EQ(ozm_nn_graph_transform_depth2space_deconv::is_zero_bias(*g.tensor("b")), c.rewritten);
        bool changed = false;
        EXPECT_EQ(0u, run(g, changed));
        EXPECT_EQ(changed, c.rewritten);
        EXPECT_EQ(g.has("conv"), !c.rewritten);
    }
}

// n little-endian copies of a code of T.
template <class T>
std::vector<uint8_t> codes(size_t n, T code) {
    // Returning raw bytes lets one table column hold codes of different widths. The copy uses the
    // host's byte order, so the bytes are little-endian on a little-endian machine.
    std::vector<uint8_t> out(n * sizeof(T));
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(out.data() + i * sizeof(T), &code, sizeof(T));
    }
    return out;
}

// A bias is zero when every code plus the offset is 0, which need not make
// the codes 0: the deconvolution's bias keeps the quantisation and takes
// the code that stands for zero, so it is zero as well.
TEST(ozm_nn_graph_transform_depth2space_deconv, a_bias_zero_through_its_offset_stays_zero) {
    // The signed offset follows from the range: zero lies 100 / 1000 of the way up, so its code is
    // -2^31 + 0.1 x 2^32, about -1717986918, and the offset is the negative of that.
    const struct {
        const char* what;
        const char* bias;
        int32_t offset;              // as the quantisation gives it, or set
        std::vector<uint8_t> data;   // the 32 codes; none for an empty bias
        ozm_nn_data_type type;       // the deconvolution's bias
        std::vector<uint8_t> result; // its 8 codes
    } cases[] = {
        // Unsigned 8 bits over [-0.5, 0.5]: offset -128, code 128 for zero.
        {"u8 over [-0.5, 0.5]", "u8[32,1,1,1] tf8(-0.5,0.5)", -128, codes<uint8_t>(32, 128), OZM_NN_DATA_UINT8,
         codes<uint8_t>(8, 128)},
        // Signed 32 bits over [-100, 900]: offset 1717986918; the code 0
        // would stand for 400.
        {"i32 over [-100, 900]", "i32[32,1,1,1] tf32(-100,900)", 1717986918, codes<int32_t>(32, -1717986918),
         OZM_NN_DATA_INT32, codes<int32_t>(8, -1717986918)},
        // An empty unsigned bias whose offset is above 0 has no code for
        // zero: the deconvolution gets the float zero a missing bias gets.
        {"an empty u8 bias with offset 3", "u8[32,1,1,1] tf8(-0.5,0.5)", 3, {}, OZM_NN_DATA_FLOAT32,
         codes<float>(8, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines l = d2s_net(example);
        l[2] = std::string("b: CONST ") + c.bias;
        pass_graph g(l);
        channel_major_weights(g, [](int, int, int, int) { return 1; });
        // With no codes the offset is written straight into the quantisation, as the range itself
        // would give -128. Otherwise the range must yield the offset for which the codes were
        // chosen, or the row would not describe a zero bias.
        if (c.data.empty()) {
            g.quant("b").offset = c.offset;
        } else {
            ASSERT_EQ(c.offset, g.quant("b").offset);
            g.set_data<uint8_t>("b", c.data);
        }
        set_padding(g, OZM_NN_PADDING_SAME);
        bool changed = false;
        ASSERT_EQ(0u, run(g, changed));
        ASSERT_TRUE(changed);
        const ozm_nn_tensor* b = g.node("Deconv_d2s")->port(OZM_NN_PORT_INPUT, 2)->tensor();
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(c.type, b->data_type());
        // The float bias of the last row has no offset to carry over.
        if (c.type != OZM_NN_DATA_FLOAT32) {
            EXPECT_EQ(c.offset, b->quantization().offset);
        }
        // Compared as bytes whatever the type: 8 bytes for the 8-bit row, 8 x 4 = 32 for the
        // 32-bit integer and float rows.
        EXPECT_EQ(c.result, pass_graph::data_of<uint8_t>(*b));
    }
}

TEST(ozm_nn_graph_transform_depth2space_deconv, sizes_the_deconvolution_cannot_take_are_refused_untouched) {
    struct row {
        const char* what;
        net n;
        // False for the huge kernels, whose weights could not be filled; the pass then meets
        // weights without data.
        bool weights;  // whether the weights can hold their data
        uint32_t status;
        bool rewritten;
    };
    const row rows[] = {
        // Cout = r^2 gives Cd = 1; one channel fewer gives Cd = 0.
        {"four channels in blocks of 2 x 2", {4, 4, 1, 2, 4, 2}, true, 0, true},
        {"three channels in blocks of 2 x 2", {4, 4, 1, 2, 3, 2}, true, 5, false},
        {"three channels in blocks of 3 x 3", {4, 4, 1, 2, 3, 3}, true, 5, false},
        // (2^30 - 1) x 2 still is a shape size: the rewrite goes as far as
        // the weights, whose 4 GiB and more cannot be allocated; 2^30 x 2 is
        // refused first.
        {"a kernel of 2^30 - 1 doubled", {4, 4, 1, 1073741823, 4, 2}, false, 5, true},
        {"a kernel of 2^30 doubled", {4, 4, 1, 1073741824, 4, 2}, false, 5, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pass_graph g(d2s_net(r.n));
        if (r.weights) {
            channel_major_weights(g, [](int, int, int, int) { return 1; });
        }
        set_padding(g, OZM_NN_PADDING_VALID);
        // Taken after the setup and before the run, so that a refusal can be shown to leave nodes
        // and wiring unchanged.
        const lines before = g.listing();
        bool changed = false;
        EXPECT_EQ(r.status, run(g, changed));
        // Status 5 alone does not mean an untouched graph: in the fourth row the deconvolution is
        // already in place when allocating its weights fails. Callers that need the old graph
        // cannot go by the status.
        EXPECT_EQ(r.rewritten, g.has("Deconv_d2s"));
        if (!r.rewritten) {
            EXPECT_FALSE(changed);
            EXPECT_EQ(before, g.listing());
        }
    }
    {
        SCOPED_TRACE("the padding of a kernel of 2^30 - 1 doubled");
        pass_graph g(d2s_net({4, 4, 1, 1073741823, 4, 2}));
        set_padding(g, OZM_NN_PADDING_VALID);
        bool changed = false;
        EXPECT_EQ(5u, run(g, changed));
        ASSERT_TRUE(g.has("Deconv_d2s"));
        // (k - 1) x r = 2^31 - 4.
        EXPECT_EQ(2147483644, g.node("Deconv_d2s")->prop_container().padding().custom.pads[1].first);
    }
}

TEST(ozm_nn_graph_transform_depth2space_deconv, a_padding_past_32_bits_is_refused) {
    // The deconvolution's padding is (k - pad - 1) x r = (2 - pad) x 2 for
    // the 3 x 3 example: pad -1073741821 gives 2^31 - 2, one less gives 2^31.
    struct row {
        int32_t pad;
        uint32_t status;
        int32_t expected;
    };
    // The first result is one below the 32-bit maximum of 2^31 - 1, the second one above it.
    // Doubling gives even numbers, so these are the closest values on either side.
    const row rows[] = {{-1073741821, 0, 2147483646}, {-1073741822, 5, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.pad);
        pass_graph g(d2s_net(example));
        channel_major_weights(g, [](int, int, int, int) { return 1; });
        // Only the height is extreme; the width keeps the ordinary pad of 1, so a refusal comes
        // from one dimension.
        set_padding(g, OZM_NN_PADDING_CUSTOM, {{0, 0}, {r.pad, r.pad}, {1, 1}, {0, 0}});
        bool changed = false;
        ASSERT_EQ(r.status, run(g, changed));
        if (r.status == 0) {
            EXPECT_EQ(r.expected, g.node("Deconv_d2s")->prop_container().padding().custom.pads[1].second);
        }
    }
}

TEST(ozm_nn_graph_transform_depth2space_deconv, a_convolution_without_bias_gets_a_zero_one) {
    // The "-" leaves the bias input unconnected, yet the deconvolution still ends up with three
    // inputs.
    pass_graph g(d2s_net(example, "-"));
    channel_major_weights(g, [](int, int, int, int) { return 1; });
    set_padding(g, OZM_NN_PADDING_SAME);
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_TRUE(changed);
    const ozm_nn_tensor* b = g.node("Deconv_d2s")->port(OZM_NN_PORT_INPUT, 2)->tensor();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(OZM_NN_DATA_FLOAT32, b->data_type());
    EXPECT_EQ((ozm_nn_tensor_shape{8, 1, 1, 1}), b->shape());
    EXPECT_EQ(std::vector<float>(8, 0.0f), pass_graph::data_of<float>(*b));
}

TEST(ozm_nn_graph_transform_depth2space_deconv, weights_another_layer_reads_stay_for_it) {
    // The second convolution reads w but has no bias, so w keeps a reader after the rewrite and b
    // does not. Hence w stays in the listing and b disappears.
    pass_graph g(d2s_net(example, "b", "other: CONV2D(in, w, -)"));
    channel_major_weights(g, [](int, int, int, int) { return 1; });
    set_padding(g, OZM_NN_PADDING_SAME);
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_EQ((lines{"in: INPUT", "w: CONST", "out: OUTPUT(+Deconv_d2s)", "other: CONV2D(in, w, -)", "+Weights: CONST",
                     "+Bias: CONST", "+Deconv_d2s: DECONV(in, +Weights, +Bias)"}),
              g.listing());
}

}  // namespace
