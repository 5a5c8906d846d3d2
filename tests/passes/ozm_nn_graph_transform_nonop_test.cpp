/*
 * Checks a pass that puts a max pool between a graph input and a graph output wired straight to
 * each other, and that leaves the graph alone when the input has further readers or an operation
 * already lies between.
 */
#include "passes/ozm_nn_graph_transform_nonop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_transform_nonop>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_transform_nonop, before_and_after) {
    const std::vector<pass_case> cases = {
        {"input wired to output gets a pool",
         {"in: INPUT tf8(0,3)", "out: OUTPUT(in)"},
         0,
         true,
         {"in: INPUT tf8(0,3)", "out: OUTPUT(+MAXPOOL)", "+MAXPOOL: MAXPOOL(in) tf8(0,3)"}},
        {"an input that feeds other nodes too is left alone",
         {"in: INPUT", "out: OUTPUT(in)", "p: MAXPOOL(in)", "o2: OUTPUT(p)"},
         0,
         false,
         {}},
        {"an output behind an operation", {"in: INPUT", "p: MAXPOOL(in)", "out: OUTPUT(p)"}, 0, false, {}},
    };
    // Quantisation is compared as well, since the new pool's output has to carry the input's
    // range, tf8(0,3).
    wyx_test::check_pass_cases(cases, true, make_pass);
}

}  // namespace
