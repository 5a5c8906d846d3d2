/*
 * Checks a pass that fills in missing quantisations and adjusts existing ones. Ranges travel
 * forward from inputs through pooling, reshaping and similar ops, and backward from activations,
 * concats, multiplies and convolutions to the tensors they read. Which of these rules run depends
 * on the classes switched on with enable_quant, so make_pass() turns on the three used here. The
 * table covers propagation; the later tests compute their expected bounds by hand from the scale
 * of the tensors involved.
 */
#include "passes/ozm_nn_graph_quant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;
using lines = std::vector<std::string>;

constexpr uint32_t kAll =
    OZM_NN_PROPAGATE_QUANT_PASS_THROUGH | OZM_NN_PROPAGATE_QUANT_RANGE | OZM_NN_PROPAGATE_QUANT_ACTIVATION;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    auto pass = std::make_unique<ozm_nn_graph_quant>(ozm_nn_factory::get());
    // Without this call the pass does nothing, as a_pass_without_classes_changes_nothing shows.
    pass->enable_quant(kAll);
    return pass;
}

TEST(ozm_nn_graph_quant, before_and_after) {
    // In the first row [-1, 1] given to the input reaches the last node through a whole chain of
    // unset ones, so each node has to be handled after its producer. The concat rows work both
    // ways: with an unset output, (-1,2) and (0,5) join to (-1,5), which is then written to the
    // inputs as well; with a complete output of (0,4), both inputs take (0,4), even the one that
    // reached 5. The id 4294967295, the largest 32-bit value, separates a convolution made by a
    // pass from one of the front end, which keeps its unset output.
    const std::vector<pass_case> cases = {
        {"a graph input gets [-1, 1] and the pass-through ops carry it on",
         {"in: INPUT u8[1,2,2,8] unset", "n: NOP(in) u8[1,2,2,8] unset", "p: PAD(n) u8[1,2,2,8] unset",
          "r: RESHAPE(p) u8[1,2,2,8] unset", "m: MAXPOOL(r) u8[1,2,2,8] unset", "a: AVGPOOL(m) u8[1,2,2,8] unset",
          "z: RESIZE_BILINEAR(a) u8[1,2,2,8] unset", "out: OUTPUT(z)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "n: NOP(in) tf8(-1,1)", "p: PAD(n) tf8(-1,1)", "r: RESHAPE(p) tf8(-1,1)",
          "m: MAXPOOL(r) tf8(-1,1)", "a: AVGPOOL(m) tf8(-1,1)", "z: RESIZE_BILINEAR(a) tf8(-1,1)", "out: OUTPUT(z)"}},
        {"a complete output is not overwritten",
         {"in: INPUT tf8(0,4)", "m: MAXPOOL(in) tf8(0,2)"}, 0, false, {}},
        {"a softmax always ends as [0, 1] and reports it",
         {"in: INPUT", "s: SOFTMAX(in) tf8(0,1)"}, 0, true, {}},
        {"a softmax output is set",
         {"in: INPUT", "s: SOFTMAX(in) tf8(-3,3)"}, 0, true, {"in: INPUT tf8(-1,1)", "s: SOFTMAX(in) tf8(0,1)"}},
        {"an incomplete concat output takes the inputs' hull, and so do the inputs",
         {"a: INPUT tf8(-1,2)", "b: INPUT tf8(0,5)", "c: CONCAT(a, b) u8[1,2,2,8] unset"},
         0,
         true,
         {"a: INPUT tf8(-1,5)", "b: INPUT tf8(-1,5)", "c: CONCAT(a, b) tf8(-1,5)"}},
        {"a complete concat output gives its range to the inputs",
         {"a: INPUT tf8(-1,2)", "b: INPUT tf8(0,5)", "c: CONCAT(a, b) tf8(0,4)"},
         0,
         true,
         {"a: INPUT tf8(0,4)", "b: INPUT tf8(0,4)", "c: CONCAT(a, b) tf8(0,4)"}},
        {"an unset ReLU takes [0, input max]",
         {"in: INPUT tf8(-3,6)", "r: RELU(in) u8[1,2,2,8] unset"}, 0, true,
         {"in: INPUT tf8(-3,6)", "r: RELU(in) tf8(0,6)"}},
        {"a set ReLU is left alone", {"in: INPUT tf8(-3,6)", "r: RELU(in) tf8(0,2)"}, 0, false, {}},
        {"PReLU and ops without a class are not touched",
         {"in: INPUT tf8(-3,6)", "p: PRELU(in) u8[1,2,2,8] unset", "c: CLAMP(p) u8[1,2,2,8] unset"}, 0, false, {}},
        {"a convolution made by a pass takes its input's range",
         {"in: INPUT tf8(-2,2)", "w: CONST", "b: CONST i32[1,1,1,8] none",
          "conv: CONV2D(in, w, b) u8[1,2,2,8] unset id=4294967295"},
         0,
         true,
         {"in: INPUT tf8(-2,2)", "w: CONST tf8(-1,1)", "b: CONST none", "conv: CONV2D(in, w, b) tf8(-2,2)"}},
        {"a convolution of the front end keeps its own",
         {"in: INPUT tf8(-2,2)", "w: CONST", "b: CONST i32[1,1,1,8] none", "conv: CONV2D(in, w, b) u8[1,2,2,8] unset"},
         0, false, {}},
        {"a convolution without a bias input is refused",
         {"in: INPUT tf8(-2,2)", "w: CONST", "conv: CONV2D(in, w, -)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_quant, a_pass_without_classes_changes_nothing) {
    // Both nodes would change with the classes enabled: the input is unset and the softmax is not
    // at [0, 1].
    pass_graph g({"in: INPUT u8[1,2,2,8] unset", "s: SOFTMAX(in) tf8(-3,3)"});
    const lines before = g.listing(true);
    ozm_nn_graph_quant pass(ozm_nn_factory::get());
    bool changed = false;
    EXPECT_EQ(0u, g.run(pass, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, g.listing(true));
}

// The sigmoid's input range narrows to where its output is within half a
// step (1/510) of 0 or 1: |x| <= ln(509).
TEST(ozm_nn_graph_quant, a_sigmoid_narrows_its_producer_range) {
    pass_graph g({"in: INPUT", "c: MAXPOOL(in) tf8(-10,10)", "s: SIGMOID(c) tf8(0,1)"});
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(0u, g.run(*pass, changed));
    EXPECT_TRUE(changed);
    // The sigmoid is 1 / (1 + exp(-x)), so it equals 1/510 where exp(-x) = 509. That is x =
    // -6.23245, and the curve's symmetry gives the upper bound.
    const float t = std::log(509.0f);
    EXPECT_NEAR(-t, g.quant("c").min, 1e-5f);
    EXPECT_NEAR(t, g.quant("c").max, 1e-5f);
}

// A signed output over [-1, 1] has a half step h = 1/255: the tanh input
// narrows to |x| <= 0.5 ln((2 - h) / h) = 0.5 ln(509).
TEST(ozm_nn_graph_quant, a_tanh_narrows_both_bounds) {
    // The tensors are signed here, but a step is still 2 / 255, as the range [-1, 1] is spread
    // over 255 steps. The bound comes to about 3.116.
    pass_graph g({"in: INPUT", "c: MAXPOOL(in) i8[1,2,2,8] tf8(-5,5)", "t: TANH(c) i8[1,2,2,8] tf8(-1,1)"});
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(0u, g.run(*pass, changed));
    const float t = 0.5f * std::log(509.0f);
    EXPECT_NEAR(-t, g.quant("c").min, 1e-5f);
    EXPECT_NEAR(t, g.quant("c").max, 1e-5f);
}

TEST(ozm_nn_graph_quant, a_narrowing_beside_an_incomplete_quantisation_is_reported) {
    pass_graph g({"in: INPUT", "c: MAXPOOL(in) tf8(-10,10)", "s: SIGMOID(c) tf8(0,1)"});
    // A range and scale, but no integer range: incomplete.
    g.quant("s").qmin = 0;
    g.quant("s").qmax = 0;
    auto pass = make_pass();
    bool changed = false;
    // The narrowing of c was done before the incomplete quantisation stopped the pass, so an error
    // comes together with changed set to true and a new range on c.
    EXPECT_EQ(5u, g.run(*pass, changed));
    EXPECT_TRUE(changed);
    EXPECT_NEAR(std::log(509.0f), g.quant("c").max, 1e-5f);
}

TEST(ozm_nn_graph_quant, a_shared_producer_keeps_its_range_behind_a_new_pool) {
    // The RELU also reads c and needs values up to 10. Narrowing c itself would clip them, so the
    // new range goes on a pool that only the sigmoid reads.
    pass_graph g({"in: INPUT", "c: MAXPOOL(in) tf8(-10,10)", "s: SIGMOID(c) tf8(0,1)", "other: RELU(c) tf8(0,10)"});
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(0u, g.run(*pass, changed));
    EXPECT_EQ((lines{"in: INPUT tf8(-1,1)", "c: MAXPOOL(in) tf8(-10,10)", "s: SIGMOID(+MAXPOOL) tf8(0,1)",
                     "other: RELU(c) tf8(0,10)", "+MAXPOOL: MAXPOOL(c) tf8(-6.23245,6.23245)"}),
              g.listing(true));
}

TEST(ozm_nn_graph_quant, a_graph_input_before_an_activation_gets_a_pool_too) {
    // A half step of 0.5 (scale 1.0) is beyond 0.375: the hswish bound is 0.
    pass_graph g({"in: INPUT u8[1,2,2,8] tf8(-4,4)", "h: HSWISH(in) u8[1,2,2,8] tf8(0,255)"});
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(0u, g.run(*pass, changed));
    EXPECT_EQ((lines{"in: INPUT tf8(-4,4)", "h: HSWISH(+MAXPOOL) tf8(0,255)", "+MAXPOOL: MAXPOOL(in) tf8(0,4)"}),
              g.listing(true));
}

TEST(ozm_nn_graph_quant, an_activation_without_an_output_scale_changes_nothing) {
    pass_graph g({"in: INPUT", "c: MAXPOOL(in) tf8(-10,10)", "s: TANH(c) u8[1,2,2,8] unset"});
    auto pass = make_pass();
    bool changed = false;
    // The output scale is NaN: the range cannot narrow and nothing changes.
    EXPECT_EQ(0u, g.run(*pass, changed));
    // The range must be exactly what it was, since a comparison with NaN bounds could otherwise
    // let a bad value through.
    EXPECT_EQ("tf8(-10,10)", pass_graph::quant_text(g.quant("c")));
}

// Two inputs over their whole code range with offset 0: the largest
// product against the accumulator's bound gives r, and both scales grow by
// its square root.
TEST(ozm_nn_graph_quant, a_multiply_that_would_overflow_widens_its_inputs) {
    struct width_case {
        const char* type;
        double r;
        int64_t qmax;
    };
    const width_case cases[] = {
        {"u8[1,2,2,8] tf8(0,2.55)", 65025.0 / 32767.0, 255},
        {"u16[1,2,2,8] tf16(0,655.35)", 4294836225.0 / 2147483647.0, 65535},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.type);
        pass_graph g({"in: INPUT", std::string("a: AVGPOOL(in) ") + c.type, std::string("b: AVGPOOL(in) ") + c.type,
                      "m: ELEMENTWISE_MUL(a, b) tf8(0,1)"});
        // Copied before the run, because the pass overwrites the scale in place.
        const float scale = g.quant("a").scale;
        auto pass = make_pass();
        bool changed = false;
        EXPECT_EQ(0u, g.run(*pass, changed));
        EXPECT_TRUE(changed);
        for (const char* name : {"a", "b"}) {
            SCOPED_TRACE(name);
            const ozm_nn_quant& q = g.quant(name);
            EXPECT_FLOAT_EQ(static_cast<float>(scale * std::sqrt(c.r)), q.scale);
            EXPECT_EQ(0, q.offset);
            EXPECT_EQ(0, q.qmin);
            // The code range stays as it was; only the real range grows, through the larger scale.
            EXPECT_EQ(c.qmax, q.qmax);
            EXPECT_FLOAT_EQ(static_cast<float>(c.qmax) * q.scale, q.max);
        }
    }
}

TEST(ozm_nn_graph_quant, a_multiply_within_the_accumulator_is_left_alone) {
    // The constant reaches code 128: 255 x 128 = 32640 still fits below 32767.
    pass_graph g({"in: INPUT", "a: AVGPOOL(in) tf8(0,2.55)", "k: CONST u8[1,1,1,2] tf8(0,2.55)",
                  "m: ELEMENTWISE_MUL(k, k) tf8(0,1)", "m2: ELEMENTWISE_MUL(a, k) tf8(0,1)"});
    // The pass looks at the codes actually stored in a constant, not at what its type could hold.
    // Judged by type alone, k could reach 255 and both multiplies would count as overflowing. The
    // product of k with itself reaches only 128 x 128 = 16384.
    g.set_data<uint8_t>("k", {0, 128});
    const lines before = g.listing(true);
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(0u, g.run(*pass, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, g.listing(true));
}

TEST(ozm_nn_graph_quant, a_multiply_by_a_constant_widens_the_other_input) {
    // The constant's codes reach 200: 255 x 200 = 51000, r = 51000 / 32767.
    const double r = 51000.0 / 32767.0;
    pass_graph g({"in: INPUT", "a: AVGPOOL(in) tf8(0,2.55)", "k: CONST u8[1,1,1,2] tf8(0,2.55)",
                  "m: ELEMENTWISE_MUL(a, k) tf8(0,1)"});
    g.set_data<uint8_t>("k", {3, 200});
    const float scale = g.quant("a").scale;
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(0u, g.run(*pass, changed));
    // A constant's codes are fixed, so the other input has to take the whole factor r, about
    // 1.556, and not its square root: 0.01 becomes about 0.01556.
    EXPECT_FLOAT_EQ(static_cast<float>(scale * r), g.quant("a").scale);
    EXPECT_FLOAT_EQ(scale, g.quant("k").scale);
}

TEST(ozm_nn_graph_quant, a_multiply_of_two_constants_only_warns) {
    pass_graph g({"k1: CONST u8[1,1,1,2] tf8(0,2.55)", "k2: CONST u8[1,1,1,2] tf8(0,2.55)",
                  "m: ELEMENTWISE_MUL(k1, k2) tf8(0,1)", "in: INPUT", "r: RELU(in)"});
    // The largest product is 250 x 250 = 62500, well above 32767, but neither side can be given a
    // new scale. The pass logs a warning, returns 0 and leaves the graph as it is.
    g.set_data<uint8_t>("k1", {250, 200});
    g.set_data<uint8_t>("k2", {250, 200});
    const lines before = g.listing(true);
    auto pass = make_pass();
    bool changed = false;
    // Starts at a failing value, so the check below passes only if the lambda really ran the pass
    // and stored its status.
    uint32_t st = 1;
    EXPECT_EQ("Elementwise multiply might saturate!\n", wyx_test::logged_at(2, [&] { st = g.run(*pass, changed); }));
    EXPECT_EQ(0u, st);
    EXPECT_EQ(before, g.listing(true));
}

TEST(ozm_nn_graph_quant, a_multiply_of_mixed_types_is_refused) {
    // The two inputs differ in signedness, and the pass returns 2 instead of choosing one of the
    // types.
    pass_graph g({"in: INPUT", "a: AVGPOOL(in)", "b: AVGPOOL(in) i8[1,2,2,8]", "m: ELEMENTWISE_MUL(a, b)"});
    auto pass = make_pass();
    bool changed = false;
    EXPECT_EQ(2u, g.run(*pass, changed));
}

// Weight scale 0.01 and a 32-bit bias over 858993.459 (scale 2e-4) need an
// input scale of at least 2e-4 / 0.01 = 0.02: the input range doubles.
TEST(ozm_nn_graph_quant, a_convolution_input_too_fine_for_its_bias_widens) {
    // The input and weight scales are both 0.01, so their product is 1e-4, half the bias scale of
    // 2e-4. Doubling the scale of p closes the gap and moves its maximum from 2.55 to 255 x 0.02 =
    // 5.1.
    const std::vector<std::string> layer = {
        "in: INPUT u8[1,2,2,8] tf8(0,2.55)", "p: RELU(in) u8[1,2,2,8] tf8(0,2.55)", "w: CONST tf8(0,2.55)",
        "b: CONST i32[1,1,1,8] tf32(-429496.7295,429496.7295)", "conv: CONV2D(p, w, b)"};
    pass_graph g(layer);
    auto pass = make_pass();
    bool changed = false;
    uint32_t st = 1;
    EXPECT_EQ("Adjusting input quant from 0.010000 to 0.020000\n",
              wyx_test::logged_at(3, [&] { st = g.run(*pass, changed); }));
    EXPECT_EQ(0u, st);
    EXPECT_NEAR(0.0f, g.quant("p").min, 1e-6f);
    EXPECT_NEAR(5.1f, g.quant("p").max, 1e-4f);

    // A graph input cannot take a new range: nothing changes.
    std::vector<std::string> direct = layer;
    // Entry 4 is the convolution. It now reads the graph input directly, past the RELU whose range
    // could be widened.
    direct[4] = "conv: CONV2D(in, w, b)";
    pass_graph h(direct);
    EXPECT_EQ("", wyx_test::logged_at(3, [&] { st = h.run(*pass, changed); }));
    EXPECT_EQ(0u, st);
    EXPECT_FLOAT_EQ(2.55f, h.quant("in").max);
}

TEST(ozm_nn_graph_quant, per_channel_weights_skip_the_bias_check) {
    // With a scale for each channel there is no single weight scale to set against the bias, so
    // the pass only logs that it skips the check and still returns 0.
    pass_graph g({"in: INPUT", "w: CONST u8[1,2,2,8] pc8", "b: CONST i32[1,1,1,8] tf32(-1,1)", "conv: CONV2D(in, w, b)"});
    auto pass = make_pass();
    bool changed = false;
    uint32_t st = 1;
    EXPECT_EQ("Skipping quantization check for per-channel quant.\n",
              wyx_test::logged_at(2, [&] { st = g.run(*pass, changed); }));
    EXPECT_EQ(0u, st);
}

}  // namespace
