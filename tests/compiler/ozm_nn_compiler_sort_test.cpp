/*
 * Checks the stage that turns a graph into a processing order and leaves it in the compiler. Each
 * test builds a small graph, compiles it with the stage and reads the result back through the
 * compiler's graph traverser, so the compiler object carries the data from stage to test. One
 * graph has two branches and a constant. The other holds a cycle, which must give status 5 and no
 * traverser.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_sort.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"

namespace {

// Reads the nodes by position, so one vector comparison checks both which nodes are listed and in
// what sequence.
std::vector<uint32_t> ids_of(ozm_nn_graph_traverser_base& order) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < order.count(); ++i) {
        ids.push_back(order[static_cast<int>(i)]->id());
    }
    return ids;
}

TEST(ozm_nn_compiler_sort, InstallsTheDepthFirstOrderOfOperationsInputsAndOutputs) {
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* weights = b.constant(2);
    ozm_nn_node_base* conv = b.op(3, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* left = b.op(4);
    ozm_nn_node_base* left_out = b.output(5);
    ozm_nn_node_base* right = b.op(6);
    ozm_nn_node_base* right_out = b.output(7);
    b.connect(in, conv);
    b.connect(weights, conv, 1);
    b.connect(conv, left);
    b.connect(left, left_out);
    b.connect(conv, right);
    b.connect(right, right_out);

    ozm_nn_compiler_base compiler;
    ozm_nn_compiler_sort stage(compiler);
    EXPECT_EQ(stage.name(), "graph sorting");
    ASSERT_EQ(stage.compile(b.graph()), 0u);
    auto* order = dynamic_cast<ozm_nn_graph_traverser_dftop*>(compiler.get_graph_traverser());
    ASSERT_NE(order, nullptr);
    // Each branch runs to its output before the next; the constant is
    // walked but not listed.
    EXPECT_EQ(ids_of(*order), (std::vector<uint32_t>{1, 3, 4, 5, 6, 7}));

    // A second sort replaces the first order.
    ASSERT_EQ(stage.compile(b.graph()), 0u);
    EXPECT_NE(compiler.get_graph_traverser(), nullptr);
    EXPECT_EQ(ids_of(*compiler.get_graph_traverser()), (std::vector<uint32_t>{1, 3, 4, 5, 6, 7}));
}

TEST(ozm_nn_compiler_sort, AGraphWithoutAnOrderInstallsNone) {
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* join = b.op(2, OZM_NN_OP_ELEMENTWISE_ADD);
    ozm_nn_node_base* loop = b.op(3);
    b.connect(in, join);
    b.connect(loop, join, 1);  // each waits for the other
    b.connect(join, loop);

    ozm_nn_compiler_base compiler;
    ozm_nn_compiler_sort stage(compiler);
    // Node 1 could be placed, but 2 and 3 wait for each other, so the order is refused as a whole
    // instead of being installed with one entry.
    EXPECT_EQ(stage.compile(b.graph()), 5u);
    EXPECT_EQ(compiler.get_graph_traverser(), nullptr);
}

}  // namespace
