/*
 * Removes a DEQUANTIZE in front of a graph output, so that the output reads the quantised tensor
 * of the layer directly. The table covers the fold and the two cases that stay; the second test
 * checks which tensor, id and format the output ends up with.
 */
#include "passes/ozm_nn_graph_fold_dequant_to_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_fold_dequant_to_output>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_fold_dequant_to_output, before_and_after) {
    // A dequantize fed by the graph input is left alone with status 0, as folding it would join
    // input and output directly. One with no producer at all is an error, 5.
    const std::vector<pass_case> cases = {
        {"the output reads the convolution",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w) tf8(-3,3)", "d: DEQUANTIZE(c) f32[1,2,2,8]", "out: OUTPUT(d)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "out: OUTPUT(c)"}},
        {"input -> dequantize -> output stays",
         {"in: INPUT", "d: DEQUANTIZE(in) f32[1,2,2,8]", "out: OUTPUT(d)"},
         0,
         false,
         {}},
        {"a dequantize without a producer", {"d: DEQUANTIZE(-) f32[1,2,2,8]", "out: OUTPUT(d)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_fold_dequant_to_output, the_output_keeps_its_id_and_takes_the_layer_format) {
    pass_graph g({"in: INPUT", "w: CONST", "c: CONV2D(in, w) u8[1,3,3,4] tf8(-3,3)",
                  "d: DEQUANTIZE(c) f32[1,3,3,4] id=8", "out: OUTPUT(d)"});
    // Kept from before the run, when the output still read the tensor of d.
    const uint32_t output_id = g.tensor("d")->id();
    ozm_nn_graph_fold_dequant_to_output pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    const ozm_nn_tensor* t = g.node("out")->get_port(OZM_NN_PORT_INPUT, 0)->tensor();
    // The tensor comes from the layer but its id from the dequantize: data type and range follow
    // c, while the graph output is still found under its former id.
    EXPECT_EQ(g.tensor("c"), t);
    EXPECT_EQ(output_id, t->id());
    EXPECT_EQ(OZM_NN_DATA_UINT8, t->data_type());
    EXPECT_EQ("tf8(-3,3)", pass_graph::quant_text(t->quantization()));
    EXPECT_EQ(2u, g.node("out")->prop_container().io_info().kind);
    // The id of the dequantize is recorded on the output node, not on the convolution.
    EXPECT_EQ((std::vector<uint32_t>{8}), g.node("out")->combined_ids());
}

}  // namespace
