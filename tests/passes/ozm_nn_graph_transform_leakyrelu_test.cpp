/*
 * Checks a pass that turns a PRELU whose slopes are all equal into a LEAKYRELU with that slope as
 * its alpha. prelu writes the four-line graph, set_data fills the slope constant and run applies
 * the pass once. Listings with quantisation also show the output range following the slope, which
 * can happen even where the node stays a PRELU.
 */
#include "passes/ozm_nn_graph_transform_leakyrelu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

lines prelu(const std::string& slopes, const std::string& out_quant = "tf8(-6,6)") {
    return {"in: INPUT tf8(-6,6)", "a: CONST " + slopes, "p: PRELU(in, a) id=9 " + out_quant, "out: OUTPUT(p)"};
}

uint32_t run(pass_graph& g, bool& changed) {
    ozm_nn_graph_transform_leakyrelu pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

TEST(ozm_nn_graph_transform_leakyrelu, one_slope_becomes_a_leaky_relu) {
    // Step 0.001: code 100 is 0.1.
    pass_graph g(prelu("u8[1,1,1,4] tf8(0,0.255)"));
    g.set_data<uint8_t>("a", {100, 100, 100, 100});
    const ozm_nn_tensor* out = g.tensor("p");
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    EXPECT_TRUE(changed);
    // The output starts with the input's range, -6 to 6. With a slope of 0.1 the lowest result is
    // -6 x 0.1 = -0.6, so the minimum moves there while the maximum stays at 6.
    EXPECT_EQ((lines{"in: INPUT tf8(-6,6)", "a: CONST tf8(0,0.255)", "p: LEAKYRELU(in) tf8(-0.6,6)", "out: OUTPUT(p)"}),
              g.listing(true));
    EXPECT_FLOAT_EQ(0.1f, g.node("p")->prop_container().leakyrelu_alpha());
    EXPECT_EQ(9u, g.node("p")->id());
    // The leaky relu writes into the very tensor object of the prelu, not into a copy.
    EXPECT_EQ(out, g.tensor("p"));
}

TEST(ozm_nn_graph_transform_leakyrelu, signed_slope_codes_are_read_as_signed) {
    // Signed step 0.001 without offset: code -50 (byte 0xCE) is -0.05, not
    // 0.206.
    pass_graph g(prelu("i8[1,1,1,1] tf8(-0.128,0.127)"));
    g.set_data<int8_t>("a", {-50});
    bool changed = false;
    ASSERT_EQ(0u, run(g, changed));
    // Stops here on failure, because alpha is only worth reading once the node has become a
    // LEAKYRELU.
    ASSERT_TRUE(changed);
    EXPECT_NEAR(-0.05f, g.node("p")->prop_container().leakyrelu_alpha(), 1e-6);
}

TEST(ozm_nn_graph_transform_leakyrelu, slopes_that_stay_a_prelu) {
    {
        SCOPED_TRACE("a slope above 1 stays, its output range widened");
        pass_graph g(prelu("f32[1,1,1,2] none"));
        g.set_data<float>("a", {2.0f, 2.0f});
        bool changed = false;
        EXPECT_EQ(0u, run(g, changed));
        // changed stays false although the minimum went from -6 to -6 x 2 = -12: here it tells of
        // a replaced node, not of an adjusted range.
        EXPECT_FALSE(changed);
        EXPECT_EQ((lines{"in: INPUT tf8(-6,6)", "a: CONST none", "p: PRELU(in, a) tf8(-12,6)", "out: OUTPUT(p)"}),
                  g.listing(true));
    }
    {
        SCOPED_TRACE("an output range of its own stays");
        pass_graph g(prelu("f32[1,1,1,2] none", "tf8(-1,6)"));
        g.set_data<float>("a", {0.5f, 0.5f});
        bool changed = false;
        EXPECT_EQ(0u, run(g, changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ("p: LEAKYRELU(in) tf8(-1,6)", g.listing(true)[2]);
    }
    {
        SCOPED_TRACE("two slopes stay for the prelu kernel");
        pass_graph g(prelu("f32[1,1,1,2] none"));
        g.set_data<float>("a", {0.5f, 0.25f});
        // Taken with quantisation, so the comparison also covers the output range.
        const lines before = g.listing(true);
        bool changed = false;
        EXPECT_EQ(0u, run(g, changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(before, g.listing(true));
    }
}

TEST(ozm_nn_graph_transform_leakyrelu, unreadable_slopes_stop_the_pass) {
    {
        SCOPED_TRACE("per-channel slopes");
        pass_graph g(prelu("u8[1,1,1,1] pc8"));
        // The constant does get data, so the status comes from the per-channel kind and not from
        // missing values.
        g.set_data<uint8_t>("a", {1});
        bool changed = false;
        EXPECT_EQ(5u, run(g, changed));
    }
    {
        SCOPED_TRACE("slopes without data");
        pass_graph g(prelu("f32[1,1,1,1] none"));
        bool changed = false;
        EXPECT_EQ(5u, run(g, changed));
    }
}

}  // namespace
