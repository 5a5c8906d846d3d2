/*
 * Checks a pass that turns a mean or max REDUCE over height and width, or a mean over the width
 * alone, into a pool whose window spans the reduced axes. Axes and reduce type are set on the node
 * before the pass runs, as the line format has no words for them. A reduction over the depth,
 * without axes or of another kind keeps its node.
 */
#include "passes/ozm_nn_graph_transform_reduce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

TEST(ozm_nn_graph_transform_reduce, height_and_width_reductions_become_pools) {
    struct row {
        const char* what;
        ozm_nn_multi_axis axes;
        ozm_nn_reduce_type type;
        const char* pool;  // null: the reduction stays
        ozm_nn_dims_info window;
    };
    // Axes index the shape [1,7,7,256], so 1 is the height and 2 the width. A reduced axis gets a
    // window of its full size and the others get 1: {1, 2} gives {1,7,7,1}, {2} gives {1,1,7,1}.
    const row rows[] = {
        {"mean over height and width", {1, 2}, OZM_NN_REDUCE_MEAN, "AVGPOOL", {1, 7, 7, 1}},
        {"max over height and width", {1, 2}, OZM_NN_REDUCE_MAX, "MAXPOOL", {1, 7, 7, 1}},
        {"mean over the width", {2}, OZM_NN_REDUCE_MEAN, "AVGPOOL", {1, 1, 7, 1}},
        {"over the depth", {3}, OZM_NN_REDUCE_MEAN, nullptr, {}},
        {"no axes", {}, OZM_NN_REDUCE_MEAN, nullptr, {}},
        {"another kind", {1, 2}, static_cast<ozm_nn_reduce_type>(1), nullptr, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pass_graph g({"in: INPUT u8[1,7,7,256]", "r: REDUCE(in) id=30 u8[1,1,1,256]", "out: OUTPUT(r)"});
        ozm_nn_multi_axis axes = r.axes;
        ASSERT_EQ(0u, g.node("r")->prop_container().set_multi_axis(axes));
        ASSERT_EQ(0u, g.node("r")->prop_container().set_reduce_type(r.type));
        const ozm_nn_tensor* out = g.tensor("r");
        const lines before = g.listing();
        ozm_nn_graph_transform_reduce pass(ozm_nn_factory::get());
        bool changed = false;
        ASSERT_EQ(0u, g.run(pass, changed));
        // Expected for each row, also for those whose reduction stays, so changed does not tell
        // the two outcomes apart; the listing does.
        EXPECT_TRUE(changed);
        if (r.pool == nullptr) {
            EXPECT_EQ(before, g.listing());
            continue;
        }
        EXPECT_EQ((lines{"in: INPUT", "r: " + std::string(r.pool) + "(in)", "out: OUTPUT(r)"}), g.listing());
        ozm_nn_node_base* pool = g.node("r");
        EXPECT_EQ(30u, pool->id());
        // The pool writes into the same tensor object the reduction did, so the consumer's view of
        // it is unaffected.
        EXPECT_EQ(out, g.tensor("r"));
        const ozm_nn_prop_container& p = pool->prop_container();
        EXPECT_EQ(r.window, p.pooling());
        EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.stride());
        EXPECT_EQ(OZM_NN_PADDING_VALID, p.padding().type);
        EXPECT_EQ(OZM_NN_ACTIVATION_NONE, p.fused_activation());
        if (pool->op_type() == OZM_NN_OP_AVGPOOL) {
            EXPECT_FALSE(p.include_padding());
        }
    }
}

TEST(ozm_nn_graph_transform_reduce, a_reduction_without_input) {
    pass_graph g({"r: REDUCE(-)", "out: OUTPUT(r)"});
    ozm_nn_multi_axis axes = {1, 2};
    // These are axes that lead to a pool in the test above, which leaves the unconnected input as
    // the reason for status 5.
    ASSERT_EQ(0u, g.node("r")->prop_container().set_multi_axis(axes));
    ozm_nn_graph_transform_reduce pass(ozm_nn_factory::get());
    bool changed = false;
    EXPECT_EQ(5u, g.run(pass, changed));
}

}  // namespace
