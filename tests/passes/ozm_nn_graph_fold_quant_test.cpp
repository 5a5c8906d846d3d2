/*
 * Folds a separate BIAS_ADD and the QUANTIZE or REQUANTIZE after it into a convolution or fully
 * connected layer. The first form has one more QUANTIZE between layer and bias-add, the second has
 * none; both end in the same graph, with the bias on the layer and the output tensor of the root
 * as its result. The forms differ in how they report a refusal: the first ends with status 0, the
 * second returns the error.
 */
#include "passes/ozm_nn_graph_fold_quant.h"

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
    return std::make_unique<ozm_nn_graph_fold_quant>(ozm_nn_factory::get());
}

// conv (id 4) -> q (5) -> add (7, bias b) -> root (8) -> out; b0 is a bias
// the layer may already have.
lines first_form(const std::string& root, const std::string& prop = "", const std::string& bias = "-") {
    // prop is the quantisation stored as a property of the root node. It differs from the
    // tf8(-2,2) of the root's output tensor, so a test can tell which of the two reached the
    // layer.
    return {"in: INPUT", "w: CONST", "b0: CONST", "conv: CONV2D(in, w, " + bias + ") tf8(-1,1)", "q: QUANTIZE(conv)",
            "b: CONST", "add: BIAS_ADD(q, b)", "rq: " + root + "(add) tf8(-2,2) " + prop, "out: OUTPUT(rq)"};
}

// conv (id 4) -> add (6, bias b) -> root (7) -> out
lines second_form(const std::string& root, const std::string& prop = "", const std::string& bias = "-") {
    return {"in: INPUT", "w: CONST", "b0: CONST", "conv: CONV2D(in, w, " + bias + ") tf8(-1,1)", "b: CONST",
            "add: BIAS_ADD(conv, b)", "rq: " + root + "(add) tf8(-2,2) " + prop, "out: OUTPUT(rq)"};
}

// Holds for both forms. b0 stays as an unread constant, and b keeps its place in the list as the
// new bias input.
const lines folded = {"in: INPUT", "w: CONST", "b0: CONST", "conv: CONV2D(in, w, b)", "b: CONST", "out: OUTPUT(conv)"};

TEST(ozm_nn_graph_fold_quant, before_and_after) {
    // The same causes appear in both forms: an existing bias gives 5 and a requantisation without
    // an integer range gives 2 in the second form, while the first form reports 0 for either.
    const std::vector<pass_case> cases = {
        {"first form with a requantize", first_form("REQUANTIZE", "prop=tf8(0,6)"), 0, true, folded},
        {"first form with a quantize", first_form("QUANTIZE"), 0, true, folded},
        {"second form", second_form("REQUANTIZE", "prop=tf8(0,6)"), 0, true, folded},
        {"fully connected layer",
         {"in: INPUT", "w: CONST", "fc: FULLY_CONNECTED(in, w)", "b: CONST", "add: BIAS_ADD(fc, b)", "rq: QUANTIZE(add)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "fc: FULLY_CONNECTED(in, w, b)", "b: CONST"}},
        {"first form on a layer with a bias: refused silently", first_form("REQUANTIZE", "", "b0"), 0, false, {}},
        {"second form on a layer with a bias: refused with 5", second_form("REQUANTIZE", "", "b0"), 5, false, {}},
        {"a requantisation without an integer range changes nothing", second_form("REQUANTIZE", "prop=qmn8"), 2, false,
         {}},
        {"the same in the first form is refused silently", first_form("REQUANTIZE", "prop=qmn8"), 0, false, {}},
        {"a root that is not a (re)quantize is not matched", second_form("RELU"), 0, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_fold_quant, requantize_hands_its_quantisation_with_the_full_range) {
    pass_graph g(first_form("REQUANTIZE", "prop=tf8(0,6)"));
    ozm_nn_quant prop = g.node("rq")->prop_container().quantization();
    // Narrowed on purpose: if the pass copied these limits, the checks for 0 and 255 below would
    // fail.
    prop.qmin = 3;
    prop.qmax = 7;
    g.node("rq")->prop_container().set_quantization(prop);
    // Tensor and bias name are read while rq and add still exist; the fold removes both nodes.
    const ozm_nn_tensor* root_out = g.tensor("rq");
    const std::string bias_name = g.node("add")->port(OZM_NN_PORT_INPUT, 1)->name();
    ozm_nn_graph_fold_quant pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_EQ(root_out, g.tensor("conv"));
    const ozm_nn_quant& q = g.quant("conv");
    EXPECT_EQ("tf8(0,6)", pass_graph::quant_text(q));
    EXPECT_EQ(0, q.qmin);
    EXPECT_EQ(255, q.qmax);
    // Only the integer limits are widened; the scale is taken over unchanged.
    EXPECT_EQ(prop.scale, q.scale);
    // The folded nodes' ids, in the order they went: quantize, bias-add, root.
    EXPECT_EQ((std::vector<uint32_t>{5, 7, 8}), g.node("conv")->combined_ids());
    // The input port of the layer takes the name that the bias had on the bias-add.
    EXPECT_EQ(bias_name, g.node("conv")->port(OZM_NN_PORT_INPUT, 2)->name());
}

TEST(ozm_nn_graph_fold_quant, quantize_keeps_the_root_tensor_quantisation) {
    pass_graph g(second_form("QUANTIZE"));
    ozm_nn_graph_fold_quant pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // A QUANTIZE root brings no property of its own here, so the range of its output tensor
    // applies and replaces the tf8(-1,1) the layer had.
    EXPECT_EQ("tf8(-2,2)", pass_graph::quant_text(g.quant("conv")));
    // Bias-add and root only, as the second form has no inner quantize. Id 5 is the constant b,
    // which stays.
    EXPECT_EQ((std::vector<uint32_t>{6, 7}), g.node("conv")->combined_ids());
}

TEST(ozm_nn_graph_fold_quant, a_first_form_refusal_ends_that_walk) {
    // Two chains; the first refuses, so the second is not folded either.
    pass_graph g({"in: INPUT", "b0: CONST", "c1: CONV2D(in, -, b0)", "q1: QUANTIZE(c1)", "b1: CONST",
                  "a1: BIAS_ADD(q1, b1)", "r1: REQUANTIZE(a1)", "c2: CONV2D(r1)", "q2: QUANTIZE(c2)", "b2: CONST",
                  "a2: BIAS_ADD(q2, b2)", "r2: REQUANTIZE(a2)"});
    const lines before = g.listing();
    ozm_nn_graph_fold_quant pass(ozm_nn_factory::get());
    // Starts as true, so the check after the run also shows that it is reset when nothing folds.
    bool changed = true;
    // c1 already has the bias b0 and is refused. c2 has none and would match by itself, so its
    // unchanged chain shows that the walk stopped.
    EXPECT_EQ(0u, g.run(pass, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, g.listing());
}

}  // namespace
