#include "passes/ozm_nn_graph_reduce_reshape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_reduce_reshape>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_reduce_reshape, before_and_after) {
    const std::vector<pass_case> cases = {
        {"a reshape to the same shape and type goes",
         {"in: INPUT u8[1,1,1,64]", "s: RESHAPE(in) u8[1,1,1,64]", "p: MAXPOOL(s)"},
         0,
         true,
         {"in: INPUT", "p: MAXPOOL(in)"}},
        {"one that feeds a graph output goes too",
         {"in: INPUT", "m: MAXPOOL(in)", "s: RESHAPE(m)", "out: OUTPUT(s)"},
         0,
         true,
         {"in: INPUT", "m: MAXPOOL(in)", "out: OUTPUT(m)"}},
        {"a reshape that moves the channels stays",
         {"in: INPUT u8[1,1,1,64]", "s: RESHAPE(in) u8[1,64,1,1]", "p: MAXPOOL(s)"},
         0,
         false,
         {}},
        {"a reshape that changes the data type stays",
         {"in: INPUT u8[1,1,1,64]", "s: RESHAPE(in) i8[1,1,1,64]", "p: MAXPOOL(s)"},
         0,
         false,
         {}},
        {"a reshape of another rank stays",
         {"in: INPUT u8[1,1,1,64]", "s: RESHAPE(in) u8[1,1,64]", "p: MAXPOOL(s)"},
         0,
         false,
         {}},
        {"an unconnected reshape has no input tensor", {"s: RESHAPE(-)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

}  // namespace
