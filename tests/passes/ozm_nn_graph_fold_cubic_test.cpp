/*
 * Moves a tanh, sigmoid, swish or leaky ReLU into the node that produces its input, so that the
 * producer applies it as a fused activation. The producer takes over the output tensor of the
 * activation and remembers its own former output range as the activation's input range. The table
 * shows when the fold applies, and the other tests check the properties handed over.
 */
#include "passes/ozm_nn_graph_fold_cubic.h"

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
    return std::make_unique<ozm_nn_graph_fold_cubic>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_fold_cubic, before_and_after) {
    // A max pool takes the activation only with 16-bit output; the default 8-bit one leaves it
    // alone with status 0. A second reader of the producer also prevents the fold, since it would
    // then receive activated values. Float output is the one refusal here with an error status, 2.
    const std::vector<pass_case> cases = {
        {"a tanh after a 16-bit convolution is folded",
         {"in: INPUT", "conv: CONV2D(in) i16[1,2,2,8] tf16(-2,2)", "t: TANH(conv)", "out: OUTPUT(t)",
          "p: MAXPOOL(t)"},
         0,
         true,
         {"in: INPUT", "conv: CONV2D(in, -, -)", "out: OUTPUT(conv)", "p: MAXPOOL(conv)"}},
        {"a sigmoid after an 8-bit max pool stays for the stand-alone form",
         {"in: INPUT", "pool: MAXPOOL(in)", "s: SIGMOID(pool)", "out: OUTPUT(s)"},
         0,
         false,
         {}},
        {"a 16-bit max pool takes it",
         {"in: INPUT", "pool: MAXPOOL(in) i16[1,2,2,8] tf16(-2,2)", "s: SIGMOID(pool)", "out: OUTPUT(s)"},
         0,
         true,
         {"in: INPUT", "pool: MAXPOOL(in)", "out: OUTPUT(pool)"}},
        {"a producer read by another node keeps its output as it is",
         {"in: INPUT", "conv: CONV2D(in)", "s: SWISH(conv)", "p: MAXPOOL(conv)"},
         0,
         false,
         {}},
        {"a producer output without a quantisation the unit can approximate",
         {"in: INPUT", "conv: CONV2D(in) f32[1,2,2,8]", "s: SWISH(conv)", "out: OUTPUT(s)"},
         2,
         false,
         {}},
        {"a relu is not a cubic activation", {"in: INPUT", "conv: CONV2D(in)", "r: RELU(conv)"}, 0, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_fold_cubic, the_producer_takes_activation_range_and_output) {
    // The limits -2 and 3 differ in size, so swapped or mirrored ones would be noticed.
    pass_graph g({"in: INPUT", "conv: CONV2D(in) id=3 i16[1,2,2,8] tf16(-2,3)", "t: TANH(conv) id=4", "out: OUTPUT(t)"});
    const ozm_nn_tensor* out = g.tensor("t");
    ozm_nn_graph_fold_cubic pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    ozm_nn_node_base* conv = g.node("conv");
    EXPECT_EQ(OZM_NN_ACTIVATION_TANH, conv->prop_container().fused_activation());
    // This is the range of the convolution before the fold. It has to be stored as a property
    // because the output tensor that carried it is replaced by that of t.
    EXPECT_FLOAT_EQ(-2.0f, conv->prop_container().cubic_input_range().lower);
    EXPECT_FLOAT_EQ(3.0f, conv->prop_container().cubic_input_range().upper);
    EXPECT_EQ(out, g.tensor("conv"));
    EXPECT_EQ((std::vector<uint32_t>{4}), conv->combined_ids());
}

TEST(ozm_nn_graph_fold_cubic, a_leaky_relu_brings_its_alpha) {
    pass_graph g({"in: INPUT", "fc: FULLY_CONNECTED(in)", "l: LEAKYRELU(fc)", "out: OUTPUT(l)"});
    // The slope is a property of the activation node and would be lost with it, so the fold has to
    // copy more than the activation type.
    ASSERT_EQ(0u, g.node("l")->prop_container().set_leakyrelu_alpha(0.2f));
    ozm_nn_graph_fold_cubic pass(ozm_nn_factory::get());
    bool changed = false;
    // The fully connected layer takes the activation with the default tensor type, unlike the max
    // pool in the table.
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(OZM_NN_ACTIVATION_LEAKYRELU, g.node("fc")->prop_container().fused_activation());
    EXPECT_FLOAT_EQ(0.2f, g.node("fc")->prop_container().leakyrelu_alpha());
}

}  // namespace
