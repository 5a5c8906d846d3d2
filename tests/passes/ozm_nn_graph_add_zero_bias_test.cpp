/*
 * Checks the pass that gives a convolution without a bias a constant one filled with zeros. The
 * first test compares graphs before and after; the others run the pass directly and follow the
 * layer's input port 2 to the new tensor, to check its shape, type, storage and quantisation.
 * Those values all derive from the weights, so the weights are what the tests vary.
 */
#include "passes/ozm_nn_graph_add_zero_bias.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;

// Returns a new pass on each call, owned by the caller.
std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_add_zero_bias>(ozm_nn_factory::get());
}

TEST(ozm_nn_graph_add_zero_bias, before_and_after) {
    // The weights must have four dimensions, since the channel count is read from their shape.
    // Missing or two-dimensional weights give status 5 and leave the graph as it was, while a
    // fully connected layer is passed over with status 0.
    const std::vector<pass_case> cases = {
        {"a convolution without a bias gets one",
         {"in: INPUT", "w: CONST u8[16,3,3,32]", "c: CONV2D(in, w)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, +NOP)", "+NOP: CONST"}},
        {"a convolution with a bias is left alone",
         {"in: INPUT", "w: CONST u8[16,3,3,32]", "b: CONST", "c: CONV2D(in, w, b)"},
         0,
         false,
         {}},
        {"weights that are not four-dimensional", {"in: INPUT", "w: CONST u8[16,32]", "c: CONV2D(in, w)"}, 5, false,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)"}},
        {"a convolution without weights", {"in: INPUT", "c: CONV2D(in)"}, 5, false, {}},
        {"a fully connected layer is not a match", {"in: INPUT", "w: CONST", "f: FULLY_CONNECTED(in, w)"}, 0, false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_add_zero_bias, one_zero_per_output_channel_in_the_weights_type) {
    // The channel count is the first dimension of the weights, and for depthwise layers that times
    // the last: [8,3,3,2] gives 8 * 2 = 16. The upper integer limit is the unsigned maximum of the
    // type's width even for signed types, 65535 for i16. For i32 it is 4294967295, which is why
    // the field has 64 bits, while the float maximum stays at 255.
    const struct {
        const char* layer;
        const char* weights;
        int channels;
        ozm_nn_data_type type;
        float max;
        int64_t qmax;
    } rows[] = {
        // 16 output channels read from 32 input channels.
        {"CONV2D", "u8[16,3,3,32]", 16, OZM_NN_DATA_UINT8, 255.0f, 255},
        {"CONV2D", "i16[32,1,1,3]", 32, OZM_NN_DATA_INT16, 65535.0f, 65535},
        {"DECONV", "u8[4,3,3,8]", 4, OZM_NN_DATA_UINT8, 255.0f, 255},
        // Depthwise: 8 channels, multiplier 2.
        {"DEPTHWISE_CONV2D", "u8[8,3,3,2]", 16, OZM_NN_DATA_UINT8, 255.0f, 255},
        {"DEPTHWISE_DECONV", "i32[4,3,3,1]", 4, OZM_NN_DATA_INT32, 255.0f, 4294967295},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.layer) + " " + row.weights);
        pass_graph g({"in: INPUT u8[1,8,8,32]", std::string("w: CONST ") + row.weights,
                      std::string("c: ") + row.layer + "(in, w)"});
        ozm_nn_graph_add_zero_bias pass(ozm_nn_factory::get());
        bool changed = false;
        ASSERT_EQ(0u, g.run(pass, changed));
        ozm_nn_port_base* port = g.node("c")->get_port(OZM_NN_PORT_INPUT, 2);
        // Asserted, because the next line follows the first connection and needs it to exist.
        ASSERT_EQ(1u, port->pair_count());
        const ozm_nn_node_base* constant = port->pair_port(0)->owner();
        EXPECT_EQ(OZM_NN_NODE_CONSTANT_DATA, constant->type());
        EXPECT_EQ(0xFFFFFFFFu, constant->id());
        const ozm_nn_tensor* bias = port->tensor();
        EXPECT_EQ("inserted_bias", bias->name());
        EXPECT_EQ((ozm_nn_tensor_shape{1, 1, 1, row.channels}), bias->shape());
        EXPECT_EQ(row.type, bias->data_type());
        // Channels times bytes per element: 32 channels of i16 take 64 bytes, 4 channels of i32
        // take 16.
        EXPECT_EQ(static_cast<uint32_t>(row.channels) * bias->element_size(), bias->storage().size);
        EXPECT_TRUE(bias->data_ownership());
        const std::vector<uint8_t> bytes = pass_graph::data_of<uint8_t>(*bias);
        // The expected vector takes its length from the data, so this proves only that the bytes
        // are zero; the length is covered by the size check above.
        EXPECT_EQ(std::vector<uint8_t>(bytes.size(), 0), bytes);
        const ozm_nn_quant& q = bias->quantization();
        EXPECT_EQ(g.tensor("w")->quantization().type, q.type);  // per-tensor weights here
        EXPECT_EQ(0.0f, q.min);
        EXPECT_EQ(row.max, q.max);
        EXPECT_FALSE(q.is_signed);
        EXPECT_EQ(0, q.offset);
        EXPECT_EQ(1.0f, q.scale);
        EXPECT_EQ(0, q.qmin);
        EXPECT_EQ(row.qmax, q.qmax);
    }
}

// The bias normally takes over the quantisation type of its weights. Per-channel weights are the
// exception: their bias gets plain TF8 with a limit of 255, which is complete without any
// per-channel entries.
TEST(ozm_nn_graph_add_zero_bias, per_channel_weights_get_a_per_tensor_bias) {
    pass_graph g({"in: INPUT", "w: CONST i8[2,1,1,2] pc8", "c: CONV2D(in, w)"});
    ozm_nn_graph_add_zero_bias pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    const ozm_nn_quant& q = g.node("c")->get_port(OZM_NN_PORT_INPUT, 2)->tensor()->quantization();
    EXPECT_EQ(OZM_NN_QUANT_TF8, q.type);
    EXPECT_EQ(255, q.qmax);
    EXPECT_TRUE(ozm_nn_helper::is_quant_complete(q));
}

// Float weights carry no quantisation, so the bias has none either and its limit stays 0. The
// storage still follows the rule of one element per channel: 2 channels of 4 bytes make 8.
TEST(ozm_nn_graph_add_zero_bias, a_kind_without_an_integer_range_keeps_qmax_zero) {
    pass_graph g({"in: INPUT", "w: CONST f32[2,1,1,2]", "c: CONV2D(in, w)"});
    ozm_nn_graph_add_zero_bias pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    const ozm_nn_tensor* bias = g.node("c")->get_port(OZM_NN_PORT_INPUT, 2)->tensor();
    EXPECT_EQ(OZM_NN_QUANT_NONE, bias->quantization().type);
    EXPECT_EQ(0, bias->quantization().qmax);
    EXPECT_EQ(8u, bias->storage().size);
}

}  // namespace
