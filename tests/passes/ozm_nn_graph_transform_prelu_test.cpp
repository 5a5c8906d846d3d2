/*
 * Checks a pass that adjusts the quantisation on both sides of a PRELU: 16-bit sides end up with
 * one symmetric range, and 8-bit sides of different ranges get a 16-bit output on the input's
 * step. Where a neighbour has to keep its old range, a max pool goes in between to convert. The
 * case table compares listings with quantisation, and a separate test looks at the data type,
 * which a listing does not show.
 */
#include "passes/ozm_nn_graph_transform_prelu.h"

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
    return std::make_unique<ozm_nn_graph_transform_prelu>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_transform_prelu, before_and_after) {
    // Two of the expected ranges are worked out. In (-4,4) and (-2,3) the largest magnitude is 4,
    // so both sides become (-4,4). An 8-bit input of (0,2.55) has the step 2.55 / 255 = 0.01, and
    // a 16-bit output that starts at -1 with that step ends at -1 + 65535 x 0.01 = 654.35.
    const std::vector<pass_case> cases = {
        {"16-bit with one symmetric range on both sides has nothing to do",
         {"in: INPUT", "x: CONV2D(in, -, -) i16[1,2,2,8] tf16(-4,4)", "a: CONST", "p: PRELU(x, a) i16[1,2,2,8] tf16(-4,4)",
          "c: CONV2D(p, -, -)"},
         0,
         false,
         {}},
        {"16-bit ranges that differ both become the widest symmetric one",
         {"in: INPUT", "x: CONV2D(in, -, -) i16[1,2,2,8] tf16(-4,4)", "a: CONST", "p: PRELU(x, a) i16[1,2,2,8] tf16(-2,3)",
          "c: CONV2D(p, -, -)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "x: CONV2D(in, -, -) tf16(-4,4)", "a: CONST tf8(-1,1)", "p: PRELU(x, a) tf16(-4,4)",
          "c: CONV2D(p, -, -) tf8(-1,1)"}},
        {"a graph input keeps its range behind a pool",
         {"in: INPUT i16[1,2,2,8] tf16(0,4)", "a: CONST", "p: PRELU(in, a) i16[1,2,2,8] tf16(-1,4)", "c: CONV2D(p, -, -)"},
         0,
         true,
         {"in: INPUT tf16(0,4)", "a: CONST tf8(-1,1)", "p: PRELU(+MAXPOOL, a) tf16(-4,4)", "c: CONV2D(p, -, -) tf8(-1,1)",
          "+MAXPOOL: MAXPOOL(in) tf16(-4,4)"}},
        {"8-bit sides of different ranges: a 16-bit output of the input's step, a pool restores the 8-bit one",
         {"in: INPUT", "x: CONV2D(in, -, -) tf8(0,2.55)", "a: CONST", "p: PRELU(x, a) tf8(-1,1.55)", "c: CONV2D(p, -, -)"},
         0,
         true,
         {"in: INPUT tf8(-1,1)", "x: CONV2D(in, -, -) tf8(0,2.55)", "a: CONST tf8(-1,1)", "p: PRELU(x, a) tf16(-1,654.35)",
          "c: CONV2D(+MAXPOOL, -, -) tf8(-1,1)", "+MAXPOOL: MAXPOOL(p) tf8(-1,1.55)"}},
        {"8-bit sides of one range",
         {"in: INPUT", "x: CONV2D(in, -, -)", "a: CONST", "p: PRELU(x, a)", "c: CONV2D(p, -, -)"},
         0,
         false,
         {}},
        {"an incomplete range is left alone",
         {"in: INPUT", "x: CONV2D(in, -, -) u8[1,2,2,8] unset", "a: CONST", "p: PRELU(x, a)", "c: CONV2D(p, -, -)"},
         0,
         false,
         {}},
        {"a prelu without a producer", {"a: CONST", "p: PRELU(-, a)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_transform_prelu, a_widened_output_gets_a_sixteen_bit_type) {
    pass_graph g({"in: INPUT", "x: CONV2D(in, -, -) tf8(0,2.55)", "a: CONST", "p: PRELU(x, a) tf8(-1,1.55)",
                  "out: OUTPUT(p)"});
    ozm_nn_graph_transform_prelu pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // The unsigned 8-bit output becomes an unsigned 16-bit one; tf16 in a listing would leave the
    // signedness open.
    EXPECT_EQ(OZM_NN_DATA_UINT16, g.tensor("p")->data_type());
    EXPECT_EQ((lines{"in: INPUT", "x: CONV2D(in, -, -)", "a: CONST", "p: PRELU(x, a)", "out: OUTPUT(+MAXPOOL)",
                     "+MAXPOOL: MAXPOOL(p)"}),
              g.listing());
}

}  // namespace
