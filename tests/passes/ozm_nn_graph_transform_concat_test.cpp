#include "passes/ozm_nn_graph_transform_concat.h"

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
    return std::make_unique<ozm_nn_graph_transform_concat>(ozm_nn_factory::get());
}

// A convolution of `depth` output channels reading the graph input; without
// weights it never takes the image-major kernel.
std::string conv(const std::string& name, int depth) {
    return name + ": CONV2D(in) u8[1,2,2," + std::to_string(depth) + "]";
}

TEST(ozm_nn_graph_transform_concat, before_and_after) {
    const std::vector<pass_case> cases = {
        {"a nested concatenation read by the outer one alone is merged",
         {"in: INPUT", conv("a", 32), conv("b", 32), conv("c", 32), conv("d", 32),
          "inner: CONCAT(b, c) u8[1,2,2,64]", "outer: CONCAT(a, inner, d) u8[1,2,2,128]", "p: MAXPOOL(outer)"},
         0,
         true,
         {"in: INPUT", "a: CONV2D(in, -, -)", "b: CONV2D(in, -, -)", "c: CONV2D(in, -, -)", "d: CONV2D(in, -, -)",
          "outer: CONCAT(a, b, c, d)", "p: MAXPOOL(outer)"}},
        {"a nested concatenation read by another node too stays, behind a pool",
         {"in: INPUT", conv("a", 32), conv("b", 32), conv("c", 32), "inner: CONCAT(b, c) u8[1,2,2,64]",
          "outer: CONCAT(a, inner) u8[1,2,2,96]", "p: MAXPOOL(outer)", "q: MAXPOOL(inner)"},
         0,
         true,
         {"in: INPUT", "a: CONV2D(in, -, -)", "b: CONV2D(in, -, -)", "c: CONV2D(in, -, -)", "inner: CONCAT(b, c)",
          "outer: CONCAT(a, +MAXPOOL)", "p: MAXPOOL(outer)", "q: MAXPOOL(inner)", "+MAXPOOL: MAXPOOL(inner)"}},
        {"inputs the accelerator cannot write into a slice get a pool",
         {"in: INPUT u8[1,2,2,32]", "k: CONST u8[1,2,2,32]", "x: CONV2D(in) u8[1,2,2,32]",
          "e: ELEMENTWISE_ADD(x, x) u8[1,2,2,32]", conv("y", 32), "cat: CONCAT(in, k, e, y) u8[1,2,2,128]",
          "p: MAXPOOL(cat)"},
         0,
         true,
         {"in: INPUT", "k: CONST", "x: CONV2D(in, -, -)", "e: ELEMENTWISE_ADD(x, x)", "y: CONV2D(in, -, -)",
          "cat: CONCAT(+MAXPOOL, +MAXPOOL, +MAXPOOL, y)", "p: MAXPOOL(cat)", "+MAXPOOL: MAXPOOL(in)",
          "+MAXPOOL: MAXPOOL(k)", "+MAXPOOL: MAXPOOL(e)"}},
        {"an odd input last leaves no bubble",
         {"in: INPUT", conv("a", 32), conv("b", 16), "cat: CONCAT(a, b) u8[1,2,2,48]", "p: MAXPOOL(cat)"},
         0,
         false,
         {}},
        {"a concatenation feeding a graph output gets a pool",
         {"in: INPUT", conv("a", 32), conv("b", 32), "cat: CONCAT(a, b) u8[1,2,2,64]", "out: OUTPUT(cat)"},
         0,
         true,
         {"in: INPUT", "a: CONV2D(in, -, -)", "b: CONV2D(in, -, -)", "cat: CONCAT(a, b)", "out: OUTPUT(+MAXPOOL)",
          "+MAXPOOL: MAXPOOL(cat)"}},
        {"more than 4096 channels keep their bubbles",
         {"in: INPUT", conv("a", 4001), conv("b", 100), "cat: CONCAT(a, b) u8[1,2,2,4101]", "p: MAXPOOL(cat)"},
         0,
         false,
         {}},
        // 2^30 + 1 and 2^30 channels are more than 4096 together; summed in
        // 32 bits they would wrap to below the bound.
        {"channel counts summing past 32 bits keep their bubbles",
         {"in: INPUT", conv("a", 1073741825), conv("b", 1073741824), "cat: CONCAT(a, b) u8[1,2,2,16]",
          "p: MAXPOOL(cat)"},
         0,
         false,
         {}},
        {"a negative channel count is refused",
         {"in: INPUT", conv("a", -2147483647), conv("b", 16), "cat: CONCAT(a, b) u8[1,2,2,16]", "p: MAXPOOL(cat)"},
         5,
         false,
         {}},
        {"an input without a single producer ends the pass where it is",
         {"in: INPUT", "cat: CONCAT(in, -, in)"},
         5,
         true,
         {"in: INPUT", "cat: CONCAT(+MAXPOOL, -, in)", "+MAXPOOL: MAXPOOL(in)"}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_transform_concat, the_merged_node_stands_for_the_outer_one) {
    pass_graph g({"in: INPUT", conv("a", 32), conv("b", 32), conv("c", 32), "inner: CONCAT(b, c) id=40",
                  "outer: CONCAT(a, inner) id=41 u8[1,2,2,96]", "p: MAXPOOL(outer)"});
    const ozm_nn_tensor* out = g.tensor("outer");
    ozm_nn_graph_transform_concat pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    ozm_nn_node_base* merged = g.node("outer");
    EXPECT_EQ(41u, merged->id());
    EXPECT_EQ(out, g.tensor("outer"));
    EXPECT_EQ((std::vector<uint32_t>{40}), merged->combined_ids());
}

TEST(ozm_nn_graph_transform_concat, bubbles_are_squeezed_out_once) {
    pass_graph g({"in: INPUT", conv("a", 16), conv("b", 32), "cat: CONCAT(a, b) u8[1,2,2,48]", "p: MAXPOOL(cat)"});
    ozm_nn_graph_transform_concat pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ((lines{"in: INPUT", "a: CONV2D(in, -, -)", "b: CONV2D(in, -, -)", "cat: CONCAT(a, b)",
                     "p: MAXPOOL(+CONV2D)", "+NOP: CONST", "+NOP: CONST", "+CONV2D: CONV2D(cat, +NOP, +NOP)"}),
              g.listing());
    // 16 channels padded to 32, then 32: the concatenation writes 64, the
    // convolution reads 64 and writes the 48 real ones.
    EXPECT_EQ(64, g.tensor("cat")->shape()[3]);
    ozm_nn_node_base* squeeze = g.node("p")->port(OZM_NN_PORT_INPUT, 0)->pair_port(0)->owner();
    EXPECT_EQ(48, squeeze->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->shape()[3]);
    EXPECT_EQ((ozm_nn_tensor_shape{48, 1, 1, 64}), squeeze->port(OZM_NN_PORT_INPUT, 1)->tensor()->shape());

    const lines once = g.listing();
    changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(once, g.listing());
}

TEST(ozm_nn_graph_transform_concat, which_producers_write_into_a_slice) {
    struct row {
        const char* what;
        lines graph;
        bool supports;  // of node "x"
    };
    const row rows[] = {
        {"a convolution read once", {"in: INPUT", "x: CONV2D(in)", "o: OUTPUT(x)"}, true},
        {"a convolution read twice", {"in: INPUT", "x: CONV2D(in)", "o: OUTPUT(x)", "q: MAXPOOL(x)"}, false},
        {"an element-wise product", {"in: INPUT", "x: ELEMENTWISE_MUL(in, in)"}, false},
        {"a relu after an element-wise sum", {"in: INPUT", "e: ELEMENTWISE_ADD(in, in)", "x: RELU(e)"}, false},
        {"a relu after a pool", {"in: INPUT", "e: MAXPOOL(in)", "x: RELU(e)"}, true},
        {"a relu without producer", {"x: RELU(-)"}, true},
        {"a graph input", {"x: INPUT", "o: OUTPUT(x)"}, false},
        {"a constant", {"x: CONST"}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pass_graph g(r.graph);
        EXPECT_EQ(r.supports, ozm_nn_graph_transform_concat::does_ancestor_support_concat(*g.node("x")));
    }
}

}  // namespace
