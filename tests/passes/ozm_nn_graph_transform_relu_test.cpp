/*
 * Checks a pass that replaces stand-alone RELU, RELUX and CLAMP nodes with a max pool that carries
 * the activation as its fused one. The case table covers the wiring, with several consumers, a
 * chain and a missing producer, and the second test reads the properties of the pool.
 */
#include "passes/ozm_nn_graph_transform_relu.h"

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
    return std::make_unique<ozm_nn_graph_transform_relu>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_transform_relu, before_and_after) {
    const std::vector<pass_case> cases = {
        {"a stand-alone relu becomes a pool feeding every consumer in order",
         {"in: INPUT", "r: RELU(in)", "a: CONV2D(r, -, -)", "b: MAXPOOL(r)"},
         0,
         true,
         {"in: INPUT", "r: MAXPOOL(in)", "a: CONV2D(r, -, -)", "b: MAXPOOL(r)"}},
        {"clamp and relux too",
         {"in: INPUT", "c: CLAMP(in)", "x: RELUX(c)", "out: OUTPUT(x)"},
         0,
         true,
         {"in: INPUT", "c: MAXPOOL(in)", "x: MAXPOOL(c)", "out: OUTPUT(x)"}},
        {"a relu without a producer", {"r: RELU(-)", "out: OUTPUT(r)"}, 5, false, {}},
        {"other activations are not touched", {"in: INPUT", "s: SIGMOID(in)"}, 0, false, {}},
    };
    // Quantisation is left out of this comparison, so the cases speak for the wiring and node
    // kinds alone.
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_transform_relu, the_pool_carries_the_activation) {
    struct row {
        const char* op;
        ozm_nn_fused_activation fused;
    };
    // RELUX maps to the fused RELU6, the other two to the activation of their own name.
    for (const row& r : {row{"RELU", OZM_NN_ACTIVATION_RELU}, row{"RELUX", OZM_NN_ACTIVATION_RELU6},
                         row{"CLAMP", OZM_NN_ACTIVATION_CLAMP}}) {
        SCOPED_TRACE(r.op);
        pass_graph g({"in: INPUT", std::string("r: ") + r.op + "(in) id=40", "out: OUTPUT(r)"});
        const ozm_nn_tensor* out = g.tensor("r");
        ozm_nn_graph_transform_relu pass(ozm_nn_factory::get());
        bool changed = false;
        ASSERT_EQ(0u, g.run(pass, changed));
        ozm_nn_node_base* pool = g.node("r");
        EXPECT_EQ(OZM_NN_OP_MAXPOOL, pool->op_type());
        EXPECT_EQ(40u, pool->id());
        EXPECT_EQ(out, g.tensor("r"));
        const ozm_nn_prop_container& p = pool->prop_container();
        EXPECT_EQ(r.fused, p.fused_activation());
        EXPECT_EQ(OZM_NN_PADDING_SAME, p.padding().type);
        EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.stride());
        // With a 1 x 1 window and stride 1 the maximum is taken over a single element, so the
        // pooling passes values through and only the activation alters them.
        EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.pooling());
    }
}

}  // namespace
