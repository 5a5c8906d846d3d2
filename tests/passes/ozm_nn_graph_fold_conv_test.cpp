/*
 * Folds a chain of CONV2D, QUANTIZE, BIAS_ADD, REQUANTIZE and RELU into the convolution, which
 * gains the bias, the activation and the output of the ReLU. The table compares whole graphs,
 * while the last test looks at what a listing cannot show: activation, tensor identity and
 * recorded ids.
 */
#include "passes/ozm_nn_graph_fold_conv.h"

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

// Passed as a function to check_pass_cases, which therefore needs to know only the base class of
// the pass.
std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_fold_conv>(ozm_nn_factory::get());
}

// conv (4) -> q (5) -> add (7) -> rq (8) -> relu (9) -> out; b0 is a bias
// the convolution may already have.
lines chain(const std::string& relu_quant, const std::string& bias = "-") {
    // b0 is listed whether or not the convolution reads it, so the node ids are the same in both
    // variants.
    return {"in: INPUT", "w: CONST", "b0: CONST", "conv: CONV2D(in, w, " + bias + ")", "q: QUANTIZE(conv)",
            "b: CONST", "add: BIAS_ADD(q, b)", "rq: REQUANTIZE(add) prop=tf8(-1,6)", "relu: RELU(rq) " + relu_quant,
            "out: OUTPUT(relu)"};
}

TEST(ozm_nn_graph_fold_conv, before_and_after) {
    // The requantize range is -1 to 6. A ReLU lets nothing below 0 through, so an unset output
    // range becomes 0 to 6, while a range already set, such as 0 to 3, takes precedence.
    const std::vector<pass_case> cases = {
        {"an unset ReLU range becomes [0, requantize max]", chain("u8[1,2,2,8] unset"), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "b0: CONST tf8(-1,1)", "conv: CONV2D(in, w, b) tf8(0,6)",
          "b: CONST tf8(-1,1)", "out: OUTPUT(conv)"}},
        {"a set ReLU range stays", chain("tf8(0,3)"), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "b0: CONST tf8(-1,1)", "conv: CONV2D(in, w, b) tf8(0,3)",
          "b: CONST tf8(-1,1)", "out: OUTPUT(conv)"}},
        {"a convolution with a bias already is declined", chain("u8[1,2,2,8] unset", "b0"), 0, false, {}},
        {"a chain without the ReLU is not matched",
         {"in: INPUT", "conv: CONV2D(in)", "q: QUANTIZE(conv)", "b: CONST", "add: BIAS_ADD(q, b)",
          "rq: REQUANTIZE(add)", "p: MAXPOOL(rq)"},
         0,
         false,
         {}},
    };
    // With true the expected lines also carry quantisations, which the first two rows depend on.
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_fold_conv, the_convolution_takes_the_relu_and_its_output) {
    pass_graph g(chain("u8[1,2,2,8] unset"));
    const ozm_nn_tensor* relu_out = g.tensor("relu");
    ozm_nn_graph_fold_conv pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_EQ(OZM_NN_ACTIVATION_RELU, g.node("conv")->prop_container().fused_activation());
    EXPECT_EQ(relu_out, g.tensor("conv"));
    // In chain order: quantize, bias-add, requantize, relu. Id 6 is absent because the constant b
    // is not folded but becomes an input.
    EXPECT_EQ((std::vector<uint32_t>{5, 7, 8, 9}), g.node("conv")->combined_ids());
}

}  // namespace
