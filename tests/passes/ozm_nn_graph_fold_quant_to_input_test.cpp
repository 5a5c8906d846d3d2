/*
 * Exercises a pass that drops a QUANTIZE node reading a graph input and hands its data type and
 * quantisation to the input itself, so that the former readers of the QUANTIZE read the input
 * directly. The table compares graphs before and after the pass, and the second test checks what
 * the table's expected lines leave out: data type, shape, io info and combined ids.
 */
#include "passes/ozm_nn_graph_fold_quant_to_input.h"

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
    return std::make_unique<ozm_nn_graph_fold_quant_to_input>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_fold_quant_to_input, before_and_after) {
    // In the second row the QUANTIZE has a kind but no range, so the input ends as tf8(-2,2): the
    // kind comes from the QUANTIZE, the bounds from the input's own tf16(-2,2).
    const std::vector<pass_case> cases = {
        {"the input takes the quantisation",
         {"in: INPUT f32[1,2,2,8]", "q: QUANTIZE(in) tf8(0,1)", "w: CONST", "c: CONV2D(q, w)", "m: MAXPOOL(q)"},
         0,
         true,
         {"in: INPUT tf8(0,1)", "w: CONST tf8(-1,1)", "c: CONV2D(in, w, -) tf8(-1,1)", "m: MAXPOOL(in) tf8(-1,1)"}},
        {"an incomplete quantisation lends its kind over the input's range",
         {"in: INPUT i16[1,2,2,8] tf16(-2,2)", "q: QUANTIZE(in) u8[1,2,2,8] unset", "m: MAXPOOL(q)"},
         0,
         true,
         {"in: INPUT tf8(-2,2)", "m: MAXPOOL(in) tf8(-1,1)"}},
        {"a quantize behind another node stays",
         {"in: INPUT", "m: MAXPOOL(in)", "q: QUANTIZE(m)", "p: AVGPOOL(q)"},
         0,
         false,
         {}},
    };
    wyx_test::check_pass_cases(cases, true, make_pass);
}

TEST(ozm_nn_graph_fold_quant_to_input, the_input_records_the_fold) {
    pass_graph g({"in: INPUT f32[1,4,4,3]", "q: QUANTIZE(in) u8[1,4,4,3] tf8(0,1) id=5", "m: MAXPOOL(q)"});
    // The fold has to turn kind 0 into 1 and keep position 3, so both start from known values.
    ASSERT_EQ(0u, g.node("in")->prop_container().set_io_info({0, 3}));
    ozm_nn_graph_fold_quant_to_input pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    const ozm_nn_tensor* t = g.tensor("in");
    EXPECT_EQ(OZM_NN_DATA_UINT8, t->data_type());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 4, 4, 3}), t->shape());
    EXPECT_EQ(1u, g.node("in")->prop_container().io_info().kind);
    EXPECT_EQ(3u, g.node("in")->prop_container().io_info().position);
    EXPECT_EQ((std::vector<uint32_t>{5}), g.node("in")->combined_ids());
}

}  // namespace
