/*
 * Runs the pass on a text-built graph of x * relu(x + three) * six and expects either one HSWISH
 * node in place of the whole chain or a graph left as it was. The tests share one chain builder,
 * so a table row states only the constants, the relu operation and extra readers. The text gives
 * constants a shape but no values; those have to be set between building the graph and running the
 * pass.
 */
#include "passes/ozm_nn_graph_fold_assembled_hswish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

struct chain_case {
    const char* what;
    // Becomes the data of the constant named six, the factor of the outer multiply.
    float sixth;
    float three;
    const char* relu;
    std::vector<std::string> extra;  // nodes reading into the chain
    bool folds;
};

lines chain(const chain_case& c) {
    // Besides the graph output, c also reads outer, so a fold has two consumers to move to the new
    // node.
    lines l = {"in: INPUT",
               "x: CONV2D(in, -, -)",
               "three: CONST f32[1,1,1,1]",
               "add: ELEMENTWISE_ADD(x, three)",
               std::string("relu: ") + c.relu + "(add)",
               "mul: ELEMENTWISE_MUL(x, relu)",
               "six: CONST f32[1,1,1,1]",
               "outer: ELEMENTWISE_MUL(mul, six)",
               "out: OUTPUT(outer)",
               "c: CONV2D(outer, -, -)"};
    l.insert(l.end(), c.extra.begin(), c.extra.end());
    return l;
}

TEST(ozm_nn_graph_fold_assembled_hswish, before_and_after) {
    const float sixth = 1.0f / 6.0f;
    const std::vector<chain_case> cases = {
        {"x * relu(x + 3) * 1/6", sixth, 3.0f, "RELU", {}, true},
        {"0.17 is not a sixth", 0.17f, 3.0f, "RELU", {}, false},
        {"2.5 is not three", sixth, 2.5f, "RELU", {}, false},
        {"a relux is not a relu", sixth, 3.0f, "RELUX", {}, false},
        {"the adder feeds another node", sixth, 3.0f, "RELU", {"y: CONV2D(add, -, -)"}, false},
        {"the relu feeds another node", sixth, 3.0f, "RELU", {"y: CONV2D(relu, -, -)"}, false},
        {"the inner multiply feeds another node", sixth, 3.0f, "RELU", {"y: CONV2D(mul, -, -)"}, false},
        {"the sixth feeds another node", sixth, 3.0f, "RELU", {"y: CONV2D(six, -, -)"}, false},
        {"the three feeds another node", sixth, 3.0f, "RELU", {"y: CONV2D(three, -, -)"}, false},
    };
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.what);
        pass_graph g(chain(c));
        g.set_data<float>("six", {c.sixth});
        g.set_data<float>("three", {c.three});
        // Read before the run because no node named outer is left after a fold; the HSWISH node
        // must write this same tensor.
        const ozm_nn_tensor* result = g.tensor("outer");
        const lines before = g.listing();
        ozm_nn_graph_fold_assembled_hswish pass(ozm_nn_factory::get());
        bool changed = false;
        EXPECT_EQ(0u, g.run(pass, changed));
        EXPECT_EQ(c.folds, changed);
        if (!c.folds) {
            EXPECT_EQ(before, g.listing());
            continue;
        }
        EXPECT_EQ((lines{"in: INPUT", "x: CONV2D(in, -, -)", "out: OUTPUT(+HSWISH)", "c: CONV2D(+HSWISH, -, -)",
                         "+HSWISH: HSWISH(x)"}),
                  g.listing());
        EXPECT_EQ(result, g.node("out")->port(OZM_NN_PORT_INPUT, 0)->tensor());
    }
}

TEST(ozm_nn_graph_fold_assembled_hswish, a_constant_without_data_is_no_match) {
    // Only relu and extra matter here: chain() does not read the zeros or the folds flag, and
    // without set_data calls both constants stay empty.
    pass_graph g(chain({"", 0, 0, "RELU", {}, true}));
    const lines before = g.listing();
    ozm_nn_graph_fold_assembled_hswish pass(ozm_nn_factory::get());
    bool changed = false;
    EXPECT_EQ(0u, g.run(pass, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, g.listing());
}

}  // namespace
