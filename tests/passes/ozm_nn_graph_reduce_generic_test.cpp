#include "passes/ozm_nn_graph_reduce_generic.h"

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
    return std::make_unique<ozm_nn_graph_reduce_generic>(ozm_nn_factory::get());
}

lines requantized(const std::string& activation, const std::string& range) {
    return {"in: INPUT", "w: CONST", "c: CONV2D(in, w) tf8(0,6) act=" + activation, "rq: REQUANTIZE(c) " + range,
            "out: OUTPUT(rq)"};
}

TEST(ozm_nn_graph_reduce_generic, before_and_after) {
    const std::vector<pass_case> cases = {
        {"a clipping layer gets a pool for the new range", requantized("relu6", "tf8(0,3)"), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf8(0,6)", "out: OUTPUT(+MAXPOOL)",
          "+MAXPOOL: MAXPOOL(c) tf8(0,3)"}},
        {"a ReLU layer writes the new range itself", requantized("relu", "tf8(0,3)"), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf8(0,3)", "out: OUTPUT(c)"}},
        {"the same range needs no pool", requantized("relu6", "tf8(0,6)"), 0, true,
         {"in: INPUT tf8(-1,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf8(0,6)", "out: OUTPUT(c)"}},
        {"a graph input gets a pool",
         {"in: INPUT tf8(-1,1)", "rq: REQUANTIZE(in) tf8(-2,2)", "m: MAXPOOL(rq)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "m: MAXPOOL(+MAXPOOL) tf8(-1,1)", "+MAXPOOL: MAXPOOL(in) tf8(-2,2)"}},
        {"a clamp node gets a pool",
         {"in: INPUT", "k: CLAMP(in) tf8(0,4)", "rq: REQUANTIZE(k) tf8(0,2)", "m: MAXPOOL(rq)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "k: CLAMP(in) tf8(0,4)", "m: MAXPOOL(+MAXPOOL) tf8(-1,1)",
          "+MAXPOOL: MAXPOOL(k) tf8(0,2)"}},
        {"a chain of NOPs goes in one run",
         {"in: INPUT", "n1: NOP(in)", "n2: NOP(n1) tf8(0,2)", "m: MAXPOOL(n2)"},
         0,
         true,
         {"in: INPUT tf8(0,2)", "m: MAXPOOL(in) tf8(-1,1)"}},
        {"dequantize -> quantize of one range collapses",
         {"in: INPUT", "m: MAXPOOL(in) tf8(-1,1)", "d: DEQUANTIZE(m) f32[1,2,2,8]", "q: QUANTIZE(d) tf8(-1,1)",
          "p: AVGPOOL(q)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "m: MAXPOOL(in) tf8(-1,1)", "p: AVGPOOL(m) tf8(-1,1)"}},
        {"dequantize -> quantize behind a graph input changes the range through a pool",
         {"in: INPUT", "d: DEQUANTIZE(in) f32[1,2,2,8]", "q: QUANTIZE(d) tf8(0,3)", "p: AVGPOOL(q)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "p: AVGPOOL(+MAXPOOL) tf8(-1,1)", "+MAXPOOL: MAXPOOL(in) tf8(0,3)"}},
        {"a requantize without a producer", {"rq: REQUANTIZE(-)", "m: MAXPOOL(rq)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_reduce_generic, a_dequantize_with_two_parents_fails) {
    pass_graph g({"in: INPUT", "a: MAXPOOL(in)", "b: AVGPOOL(in)", "d: DEQUANTIZE(a) f32[1,2,2,8]", "q: QUANTIZE(d)",
                  "p: AVGPOOL(q)"});
    ASSERT_EQ(0u, g.connect(g.node("b"), g.node("d")));
    const lines before = g.listing();
    ozm_nn_graph_reduce_generic pass(ozm_nn_factory::get());
    bool changed = false;
    EXPECT_EQ(5u, g.run(pass, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, g.listing());
}

TEST(ozm_nn_graph_reduce_generic, which_producers_need_a_pool) {
    const struct {
        const char* line;
        bool pool;
    } rows[] = {
        {"x: CONV2D(in)", false},           {"x: CONV2D(in) act=relu", false},
        {"x: CONV2D(in) act=relu1", true},  {"x: CONV2D(in) act=relu6", true},
        {"x: CONV2D(in) act=prelu", true},  {"x: CONV2D(in) act=clamp", true},
        {"x: CONV2D(in) act=tanh", false},  {"x: MAXPOOL(in) act=sigmoid", false},
        {"x: MAXPOOL(in) act=swish", false}, {"x: ELEMENTWISE_ADD(in) act=hswish", false},
        {"x: CONV2D(in) act=leakyrelu", false}, {"x: CONV2D(in) act=invalid", true},
        {"x: INPUT", true},                 {"x: CLAMP(in)", true},
        {"x: RELUX(in)", true},             {"x: RELU(in)", false},
        {"x: CONST", false},                {"x: SOFTMAX(in)", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        pass_graph g({"in: INPUT", row.line});
        EXPECT_EQ(row.pool, ozm_nn_graph_reduce_generic::require_transform_requantize_to_maxpool(*g.node("x")));
    }
}

}  // namespace
