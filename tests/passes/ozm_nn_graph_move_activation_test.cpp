/*
 * Checks a pass that swaps an activation with the DEPTH2SPACE that reads it, so that the
 * activation runs last. The swap rewires three connections: the DEPTH2SPACE reads the activation's
 * producer, the activation reads the DEPTH2SPACE, and the old readers of the DEPTH2SPACE read the
 * activation. It happens only where the producer and the activation each have a single reader.
 */
#include "passes/ozm_nn_graph_move_activation.h"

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
    return std::make_unique<ozm_nn_graph_move_activation>(ozm_nn_factory::get());
}

// The two shapes hold the same number of elements, 2x2x8 = 4x4x2 = 32. The op name is a parameter,
// so a pool can stand in the activation's place for the row that must not change.
lines chain(const std::string& activation) {
    return {"in: INPUT", "m: MAXPOOL(in) tf8(-3,3)", "a: " + activation + "(m) u8[1,2,2,8] tf8(0,3)",
            "d: DEPTH2SPACE(a) u8[1,4,4,2] tf8(0,3)", "out: OUTPUT(d)"};
}

TEST(ozm_nn_graph_move_activation, before_and_after) {
    // After the swap d carries values that are not yet activated, so it takes the range (-3,3) of
    // m, while a keeps its own (0,3). Leaving (0,3) on d would cut off the negative values before
    // the activation sees them.
    const std::vector<pass_case> cases = {
        {"a ReLU moves behind the depth-to-space", chain("RELU"), 0, true,
         {"in: INPUT tf8(-1,1)", "m: MAXPOOL(in) tf8(-3,3)", "a: RELU(d) tf8(0,3)", "d: DEPTH2SPACE(m) tf8(-3,3)",
          "out: OUTPUT(a)"}},
        {"so does a sigmoid", chain("SIGMOID"), 0, true,
         {"in: INPUT tf8(-1,1)", "m: MAXPOOL(in) tf8(-3,3)", "a: SIGMOID(d) tf8(0,3)", "d: DEPTH2SPACE(m) tf8(-3,3)",
          "out: OUTPUT(a)"}},
        {"a pool in front of the depth-to-space stays", chain("AVGPOOL"), 0, false, {}},
        {"an activation whose producer feeds another node stays",
         {"in: INPUT", "m: MAXPOOL(in)", "a: RELU(m)", "d: DEPTH2SPACE(a)", "p: AVGPOOL(m)"},
         0,
         false,
         {}},
        {"an activation that feeds another node stays",
         {"in: INPUT", "m: MAXPOOL(in)", "a: RELU(m)", "d: DEPTH2SPACE(a)", "p: AVGPOOL(a)"},
         0,
         false,
         {}},
        {"a depth-to-space without a producer", {"d: DEPTH2SPACE(-)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_move_activation, the_activation_takes_the_depth_to_space_shape) {
    pass_graph g(chain("RELU"));
    ozm_nn_graph_move_activation pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // The activation started as 1x2x2x8; behind the DEPTH2SPACE it has to take the rearranged
    // shape.
    EXPECT_EQ((ozm_nn_tensor_shape{1, 4, 4, 2}), g.tensor("a")->shape());
    EXPECT_EQ(g.tensor("d"), g.node("a")->get_port(OZM_NN_PORT_INPUT, 0)->tensor());
    EXPECT_EQ(g.tensor("m"), g.node("d")->get_port(OZM_NN_PORT_INPUT, 0)->tensor());
}

}  // namespace
