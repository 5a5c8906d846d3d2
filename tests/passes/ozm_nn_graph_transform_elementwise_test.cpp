/*
 * Checks the pass that splits an elementwise node with more than two inputs into a chain of
 * two-input nodes. The original node keeps its first two inputs, and each further input gets a new
 * node that combines it with the result so far. The table covers wiring and refusals; the second
 * test walks the chain backwards from the output to read the coefficients, which the listing does
 * not show.
 */
#include "passes/ozm_nn_graph_transform_elementwise.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;
using coefficients = std::vector<float>;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_transform_elementwise>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_transform_elementwise, before_and_after) {
    // A node with n inputs ends as n - 1 nodes, and the consumer is moved to the last of them. Two
    // inputs already fit, so that graph is left alone with status 0, while a list with fewer
    // coefficients than inputs gives status 5.
    const std::vector<pass_case> cases = {
        // The node made for the last input comes first in the listing.
        {"four inputs become a chain of three adds",
         {"a: INPUT", "b: INPUT", "c: INPUT", "d: INPUT", "s: ELEMENTWISE_ADD(a, b, c, d) coef=1,2,3,4",
          "out: OUTPUT(s)"},
         0,
         true,
         {"a: INPUT", "b: INPUT", "c: INPUT", "d: INPUT", "s: ELEMENTWISE_ADD(a, b)", "out: OUTPUT(+ELEMENTWISE_ADD)",
          "+ELEMENTWISE_ADD: ELEMENTWISE_ADD(+ELEMENTWISE_ADD, d)", "+ELEMENTWISE_ADD: ELEMENTWISE_ADD(s, c)"}},
        {"three inputs of a multiply",
         {"a: INPUT", "m: MAXPOOL(a)", "x: ELEMENTWISE_MUL(a, m, a)", "p: AVGPOOL(x)"},
         0,
         true,
         {"a: INPUT", "m: MAXPOOL(a)", "x: ELEMENTWISE_MUL(a, m)", "p: AVGPOOL(+ELEMENTWISE_MUL)",
          "+ELEMENTWISE_MUL: ELEMENTWISE_MUL(x, a)"}},
        {"two inputs stay", {"a: INPUT", "b: INPUT", "s: ELEMENTWISE_SUB(a, b) coef=1,-1"}, 0, false, {}},
        {"a coefficient list short of an input is refused",
         {"a: INPUT", "b: INPUT", "c: INPUT", "s: ELEMENTWISE_ADD(a, b, c) coef=1,1"},
         5,
         false,
         {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_transform_elementwise, each_link_keeps_its_input_coefficient) {
    pass_graph g({"a: INPUT", "b: INPUT", "c: INPUT", "d: INPUT", "s: ELEMENTWISE_ADD(a, b, c, d) coef=1,2,3,4",
                  "out: OUTPUT(s)"});
    ozm_nn_graph_transform_elementwise pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // The new nodes have no names to look up, so they are reached through the ports: the producer
    // of out adds d, and the producer of its first input adds c.
    const ozm_nn_node_base* last = g.node("out")->get_port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner();
    const ozm_nn_node_base* middle = last->get_port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner();
    EXPECT_EQ((coefficients{1, 2}), g.node("s")->prop_container().elementwise_coefficient());
    // The running result is weighted by 1, so earlier coefficients are not applied twice: ((1a +
    // 2b) x 1 + 3c) x 1 + 4d. With every input at 1 the chain gives 3, 6 and 10, the same as 1 + 2
    // + 3 + 4.
    EXPECT_EQ((coefficients{1, 3}), const_cast<ozm_nn_node_base*>(middle)->prop_container().elementwise_coefficient());
    EXPECT_EQ((coefficients{1, 4}), const_cast<ozm_nn_node_base*>(last)->prop_container().elementwise_coefficient());
    EXPECT_EQ(g.node("s"), middle->get_port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner());
    EXPECT_EQ(0xFFFFFFFFu, last->id());
    const ozm_nn_tensor* t = last->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    EXPECT_EQ("elementwise_op", t->name());
    EXPECT_EQ(g.tensor("s")->shape(), t->shape());
}

}  // namespace
