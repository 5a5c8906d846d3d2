/*
 * Builds small graphs from text, runs the pass on them and checks what an activation node becomes:
 * a max pool when both sides are 16-bit, a multiplication by a constant one when both are 8-bit.
 * The table gives each graph with its status, changed flag and resulting listing. The two tests
 * after it look inside the new node, because a listing shows the wiring but neither the fused
 * activation nor the constant's codes. Mixed widths and an activation without a producer are
 * refused with statuses 2 and 5.
 */
#include "passes/ozm_nn_graph_transform_cubic.h"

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

// Each call builds a new pass, so state held in a pass object does not carry over from one call to
// the next.
std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_transform_cubic>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_transform_cubic, before_and_after) {
    const std::vector<pass_case> cases = {
        {"16-bit: a pool feeding the same consumers in order",
         {"in: INPUT i16[1,2,2,8] tf16(-3,3)", "h: HSWISH(in) i16[1,2,2,8] tf16(-1,3)", "a: MAXPOOL(h)",
          "b: CONCAT(in, h)", "c: OUTPUT(h)"},
         0,
         true,
         {"in: INPUT", "h: MAXPOOL(in)", "a: MAXPOOL(h)", "b: CONCAT(in, h)", "c: OUTPUT(h)"}},
        {"8-bit: a multiplication by a constant one",
         {"in: INPUT", "s: SIGMOID(in) tf8(0,1)", "out: OUTPUT(s)"},
         0,
         true,
         {"in: INPUT", "s: ELEMENTWISE_MUL(in, +NOP)", "out: OUTPUT(s)", "+NOP: CONST"}},
        {"8-bit in, 16-bit out",
         {"in: INPUT", "s: SIGMOID(in) i16[1,2,2,8] tf16(0,1)", "out: OUTPUT(s)"},
         2,
         false,
         {}},
        {"an activation without a producer", {"s: TANH(-)", "out: OUTPUT(s)"}, 5, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_transform_cubic, the_pool_applies_the_activation) {
    pass_graph g({"in: INPUT i16[1,2,2,8] tf16(-3,3)", "h: HSWISH(in) id=12 i16[1,2,2,8] tf16(-1,3)",
                  "out: OUTPUT(h)"});
    // The tensor is taken before the run so that the pointer comparison below can show that the
    // pool writes into the same tensor object, not into an equal copy.
    const ozm_nn_tensor* out = g.tensor("h");
    ozm_nn_graph_transform_cubic pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    // The lookup must follow the run: the node found under this name is then the pool, which has
    // taken over the activation's name and id.
    ozm_nn_node_base* pool = g.node("h");
    ASSERT_EQ(OZM_NN_OP_MAXPOOL, pool->op_type());
    EXPECT_EQ(12u, pool->id());
    EXPECT_EQ(out, g.tensor("h"));
    const ozm_nn_prop_container& p = pool->prop_container();
    EXPECT_EQ(OZM_NN_ACTIVATION_HSWISH, p.fused_activation());
    EXPECT_EQ(OZM_NN_PADDING_SAME, p.padding().type);
    // A 1x1 window moved one step at a time passes each value through, which leaves the fused
    // activation as the pool's whole effect.
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.pooling());
    EXPECT_EQ((ozm_nn_dims_info{1, 1, 1, 1}), p.stride());
    // The range comes from the activation's input, tf16(-3,3), and not from its output, whose
    // lower end is -1.
    EXPECT_FLOAT_EQ(-3.0f, p.cubic_input_range().lower);
    EXPECT_FLOAT_EQ(3.0f, p.cubic_input_range().upper);
}

TEST(ozm_nn_graph_transform_cubic, the_multiplier_is_one_everywhere) {
    pass_graph g({"in: INPUT u8[1,2,3,4] tf8(-4,4)", "s: SIGMOID(in) id=5 tf8(0,1)", "out: OUTPUT(s)"});
    ozm_nn_graph_transform_cubic pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    ozm_nn_node_base* mul = g.node("s");
    ASSERT_EQ(OZM_NN_OP_ELEMENTWISE_MUL, mul->op_type());
    EXPECT_EQ(5u, mul->id());
    EXPECT_EQ(OZM_NN_ACTIVATION_SIGMOID, mul->prop_container().fused_activation());
    EXPECT_FLOAT_EQ(-4.0f, mul->prop_container().cubic_input_range().lower);
    const ozm_nn_tensor* one = mul->port(OZM_NN_PORT_INPUT, 1)->tensor();
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(OZM_NN_DATA_UINT8, one->data_type());
    EXPECT_EQ((ozm_nn_tensor_shape{1, 2, 3, 4}), one->shape());
    // Unsigned TF8 over [0, 255/128 = 1.9921875] on the whole codes 0..255:
    // step 1/128, so the stored 128 is 1.0.
    const ozm_nn_quant& q = one->quantization();
    EXPECT_EQ(OZM_NN_QUANT_TF8, q.type);
    EXPECT_FALSE(q.is_signed);
    EXPECT_EQ(0.0f, q.min);
    // Both 255/128 and 1/128 are exact binary fractions, so exact comparison is possible here.
    EXPECT_EQ(1.9921875f, q.max);
    EXPECT_EQ(0.0078125f, q.scale);
    EXPECT_EQ(0, q.offset);
    EXPECT_EQ(0, q.qmin);
    EXPECT_EQ(255, q.qmax);
    // One code for each of the 1 x 2 x 3 x 4 = 24 elements: the constant has the full shape of the
    // input and does not rely on broadcasting.
    EXPECT_EQ(std::vector<uint8_t>(24, 128), pass_graph::data_of<uint8_t>(*one));
}

}  // namespace
