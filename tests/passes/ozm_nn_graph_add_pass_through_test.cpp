#include "passes/ozm_nn_graph_add_pass_through.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_add_pass_through>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_add_pass_through, before_and_after) {
    const std::vector<pass_case> cases = {
        {"a graph input of an add gets a pool",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "a: ELEMENTWISE_ADD(in, c)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "a: ELEMENTWISE_ADD(+MAXPOOL, c)", "+MAXPOOL: MAXPOOL(in)"}},
        {"an image-major input gets an identity convolution",
         {"in: INPUT u8[1,8,8,3]", "w: CONST u8[16,2,2,3]", "c: CONV2D(in, w) u8[1,8,8,16] stride=1,1,1,1",
          "x: MAXPOOL(in) u8[1,8,8,3]", "a: ELEMENTWISE_ADD(in, x) u8[1,8,8,3]"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "x: MAXPOOL(in)", "a: ELEMENTWISE_ADD(+CONV2D, x)",
          "+NOP: CONST", "+NOP: CONST", "+CONV2D: CONV2D(in, +NOP, +NOP)"}},
        {"a multiply of a graph input is left alone",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "a: ELEMENTWISE_MUL(in, c)"},
         0,
         false,
         {}},
        {"a constant of a subtract gets a pool",
         {"in: INPUT", "m: MAXPOOL(in)", "k: CONST", "s: ELEMENTWISE_SUB(m, k)"},
         0,
         true,
         {"in: INPUT", "m: MAXPOOL(in)", "k: CONST", "s: ELEMENTWISE_SUB(m, +MAXPOOL)", "+MAXPOOL: MAXPOOL(k)"}},
        {"a tensor two adds read gets a pool in front of each",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "m1: MAXPOOL(in)", "m2: MAXPOOL(in)", "a1: ELEMENTWISE_ADD(c, m1)",
          "a2: ELEMENTWISE_SUB(c, m2)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "m1: MAXPOOL(in)", "m2: MAXPOOL(in)",
          "a1: ELEMENTWISE_ADD(+MAXPOOL, m1)", "a2: ELEMENTWISE_SUB(+MAXPOOL, m2)", "+MAXPOOL: MAXPOOL(c)",
          "+MAXPOOL: MAXPOOL(c)"}},
        {"a tensor a graph output reads too",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "m: MAXPOOL(in)", "a: ELEMENTWISE_MUL(c, m)", "out: OUTPUT(c)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "m: MAXPOOL(in)", "a: ELEMENTWISE_MUL(+MAXPOOL, m)",
          "out: OUTPUT(c)", "+MAXPOOL: MAXPOOL(c)"}},
        {"computed inputs of their own are left alone",
         {"in: INPUT", "m1: MAXPOOL(in)", "m2: AVGPOOL(in)", "a: ELEMENTWISE_ADD(m1, m2)"},
         0,
         false,
         {}},
        {"an unconnected input", {"in: INPUT", "m: MAXPOOL(in)", "a: ELEMENTWISE_ADD(-, m)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

}  // namespace
