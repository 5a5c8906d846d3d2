/*
 * Checks the pass that merges an activation into the layer in front of it. The activation node
 * disappears, and the layer takes over its output tensor, its kind and its id. The first test
 * covers when this happens and which value range results, the second what the layer records about
 * it.
 */
#include "passes/ozm_nn_graph_fold_activation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_fold_activation>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_fold_activation, before_and_after) {
    // The activation's own range wins if it has one: (0,6) replaces the layer's (-1,3). Otherwise
    // the layer's output range is used with its negative part cut off, so (-2,3) becomes (0,3). A
    // pool without a range falls back on its input's, but a convolution does not, and the result
    // stays unset. A layer with a second reader is not merged, because that reader would then see
    // activated values.
    const std::vector<pass_case> cases = {
        {"a RELUX behind a convolution",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w) tf8(-1,3)", "x: RELUX(c) tf8(0,6)", "out: OUTPUT(x)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf8(0,6)", "out: OUTPUT(c)"}},
        {"an unset range comes from the layer's output",
         {"in: INPUT", "a: ELEMENTWISE_ADD(in, in) tf8(-2,3)", "r: RELU(a) unset", "out: OUTPUT(r)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "a: ELEMENTWISE_ADD(in, in) tf8(0,3)", "out: OUTPUT(a)"}},
        {"a pool without a range lends its input's",
         {"in: INPUT tf8(-2,4)", "m: MAXPOOL(in) unset", "r: RELU(m) unset", "out: OUTPUT(r)"},
         0,
         true,
         {"in: INPUT tf8(-2,4)", "m: MAXPOOL(in) tf8(0,4)", "out: OUTPUT(m)"}},
        {"a convolution without a range lends nothing",
         {"in: INPUT tf8(-2,4)", "w: CONST", "c: CONV2D(in, w) unset", "r: CLAMP(c) unset", "out: OUTPUT(r)"},
         0,
         true,
         {"in: INPUT tf8(-2,4)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) unset", "out: OUTPUT(c)"}},
        {"an activation without consumers cannot be cut out",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "r: RELU(c)"},
         5,
         false,
         {}},
        {"a layer that feeds another node keeps its activation",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "r: RELU(c)", "p: MAXPOOL(c)"},
         0,
         false,
         {}},
        {"an activation behind a graph input stays",
         {"in: INPUT", "r: RELU(in)", "out: OUTPUT(r)"},
         0,
         false,
         {}},
    };
    // The true adds the quantisation ranges to the listings, which the expected lines here depend
    // on.
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_fold_activation, each_activation_becomes_its_fused_kind) {
    const struct {
        const char* op;
        ozm_nn_fused_activation fused;
    } rows[] = {
        {"RELU", OZM_NN_ACTIVATION_RELU},
        {"RELUX", OZM_NN_ACTIVATION_RELU6},
        {"CLAMP", OZM_NN_ACTIVATION_CLAMP},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.op);
        pass_graph g({"in: INPUT", "w: CONST", "c: DEPTHWISE_CONV2D(in, w)", std::string("x: ") + row.op + "(c) id=7",
                      "out: OUTPUT(x)"});
        // Fetched before the run, since the node it is looked up by is gone afterwards.
        const ozm_nn_tensor* activation_out = g.tensor("x");
        ozm_nn_graph_fold_activation pass(ozm_nn_factory::get());
        bool changed = false;
        ASSERT_EQ(0u, g.run(pass, changed));
        EXPECT_EQ(row.fused, g.node("c")->prop_container().fused_activation());
        // The same tensor object moves over to the convolution, so whatever reads it needs no
        // change.
        EXPECT_EQ(activation_out, g.tensor("c"));
        // The id 7 given to the activation in the graph text is kept on the layer that absorbed
        // it.
        EXPECT_EQ((std::vector<uint32_t>{7}), g.node("c")->combined_ids());
    }
}

}  // namespace
