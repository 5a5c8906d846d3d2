/*
 * Tests the helpers that look at single nodes and tensors: neighbours through ports, constant
 * inputs, dimensions, operation classes, global pooling and tensor copies. Most of the port tests
 * share a small network wired by hand, where a tensor belongs to an output port and is shared with
 * the input ports it feeds. Failure is reported by a null pointer, by false or by a status other
 * than 0, and the tests seed their outputs where it matters to tell a written result from an
 * untouched one.
 */
#include "numeric/ozm_nn_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graph/ozm_nn_node_const.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_input.h"
#include "graph/ozm_nn_node_pool.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "support/tensor_bytes.h"

namespace {

using wyx_test::bytes_of;
using wyx_test::set_bytes;

// Returns a raw pointer; the tests either hold it in a unique_ptr or put it on a port.
ozm_nn_tensor_base* tensor(const ozm_nn_tensor_shape& shape,
                           ozm_nn_data_type type = OZM_NN_DATA_UINT8) {
    return new ozm_nn_tensor_base("t", type, shape, ozm_nn_quant());
}

// Gives the node's output port a tensor and joins it to the input port of
// `to`.
void connect(ozm_nn_node_base& from, ozm_nn_node_base& to, int in_index,
             ozm_nn_tensor_base* t = nullptr) {
    ozm_nn_port_base* out = from.port(OZM_NN_PORT_OUTPUT, 0);
    // A tensor already on the port is kept, so when one node feeds two consumers both see the same
    // tensor. This happens to the input node below.
    if (out->tensor() == nullptr) {
        out->set_tensor(t != nullptr ? t : tensor({1, 4, 4, 2}));
    }
    ozm_nn_port_base* in = to.port(OZM_NN_PORT_INPUT, in_index);
    in->set_tensor(out->tensor());
    // The link is recorded on both ports, because the neighbour lookup is tested from the
    // consumer's side and from the producer's side.
    out->add_pair_port(in);
    in->add_pair_port(out);
}

// A constant feeding a convolution's weights, an input feeding its data;
// the input also feeds a second consumer.
struct small_net {
    ozm_nn_node_input input;
    ozm_nn_node_const weights;
    ozm_nn_node_conv2d conv{OZM_NN_OP_CONV2D};
    ozm_nn_node_pool pool{OZM_NN_OP_MAXPOOL};

    small_net() {
        // The nodes are initialised before connect, which dereferences their ports without a
        // check.
        input.init();
        weights.init();
        conv.init();
        pool.init();
        connect(input, conv, 0);
        // The weights get a shape of their own, so their tensor cannot be mistaken for the default
        // one on the data input.
        connect(weights, conv, 1, tensor({2, 3, 3, 2}));
        connect(input, pool, 0);
    }
};

TEST(helper_node, TensorsAndNeighboursThroughPorts) {
    small_net net;
    EXPECT_EQ(ozm_nn_helper::get_tensor(net.conv, OZM_NN_PORT_INPUT, 1),
              net.weights.port(OZM_NN_PORT_OUTPUT, 0)->tensor());
    // Indexes past the end or below zero, and the invalid port type, give null instead of reading
    // outside the port list.
    EXPECT_EQ(ozm_nn_helper::get_tensor(net.conv, OZM_NN_PORT_INPUT, 7), nullptr);
    EXPECT_EQ(ozm_nn_helper::get_tensor(net.conv, OZM_NN_PORT_INPUT, -1), nullptr);
    EXPECT_EQ(ozm_nn_helper::get_tensor(net.conv, OZM_NN_PORT_INVALID, 0), nullptr);

    EXPECT_EQ(ozm_nn_helper::get_connected_node(net.conv, OZM_NN_PORT_INPUT, 1), &net.weights);
    EXPECT_EQ(ozm_nn_helper::get_connected_node(net.weights, OZM_NN_PORT_OUTPUT, 0), &net.conv);
    // The input feeds two consumers: no single neighbour.
    EXPECT_EQ(ozm_nn_helper::get_connected_node(net.input, OZM_NN_PORT_OUTPUT, 0), nullptr);
    // Nothing consumes the convolution's output, so there is no neighbour either. Null thus stands
    // for none as well as for several.
    EXPECT_EQ(ozm_nn_helper::get_connected_node(net.conv, OZM_NN_PORT_OUTPUT, 0), nullptr);
}

TEST(helper_node, ConstantInputs) {
    small_net net;
    const struct {
        const char* what;
        ozm_nn_node_base* node;
        ozm_nn_port_type type;
        int index;
        uint32_t status;
        bool result;
    } cases[] = {
        {"weights of an op", &net.conv, OZM_NN_PORT_INPUT, 1, 0, true},
        {"data of an op", &net.conv, OZM_NN_PORT_INPUT, 0, 0, false},
        {"port without tensor", &net.conv, OZM_NN_PORT_INPUT, 2, 5, false},
        {"constant's own output", &net.weights, OZM_NN_PORT_OUTPUT, 0, 0, true},
        {"constant's second output", &net.weights, OZM_NN_PORT_OUTPUT, 1, 5, false},
        {"input node", &net.input, OZM_NN_PORT_OUTPUT, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to the opposite of the expected answer, so the check below shows that the call
        // writes its result, including false together with status 5.
        bool result = !c.result;
        EXPECT_EQ(ozm_nn_helper::is_constant_tensor(*c.node, c.type, c.index, result), c.status);
        EXPECT_EQ(result, c.result);
    }
}

TEST(helper_node, DimsElementsAndShapes) {
    // Four different sizes, so swapped dimensions would show. The shape is ordered batch, height,
    // width, depth: width is 5, taken from index 2.
    std::unique_ptr<ozm_nn_tensor_base> t(tensor({2, 3, 5, 7}));
    int w = 0, h = 0, d = 0, b = 0, n = 0;
    EXPECT_EQ(ozm_nn_helper::get_tensor_dims(*t, w, h, d, b), 0u);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(ozm_nn_helper::get_tensor_elems(*t, n), 0u);
    EXPECT_EQ(n, 210);

    // Three dimensions are refused; a missing one is not assumed to be 1.
    std::unique_ptr<ozm_nn_tensor_base> flat(tensor({2, 3, 5}));
    EXPECT_EQ(ozm_nn_helper::get_tensor_dims(*flat, w, h, d, b), 5u);
    EXPECT_EQ(ozm_nn_helper::get_tensor_elems(*flat, n), 5u);
    // 65536 * 65536 is 2^32, more than an int holds, so the count must be refused and not wrap to
    // 0.
    std::unique_ptr<ozm_nn_tensor_base> huge(tensor({65536, 65536, 1, 1}));
    EXPECT_EQ(ozm_nn_helper::get_tensor_elems(*huge, n), 5u);
    std::unique_ptr<ozm_nn_tensor_base> negative(tensor({1, -2, 1, 1}));
    EXPECT_EQ(ozm_nn_helper::get_tensor_elems(*negative, n), 5u);

    // The temporary unique_ptr lives until the end of the full expression, so the reference stays
    // valid throughout the call.
    EXPECT_TRUE(ozm_nn_helper::is_same_shape(*t, *std::unique_ptr<ozm_nn_tensor_base>(tensor({2, 3, 5, 7}))));
    EXPECT_FALSE(ozm_nn_helper::is_same_shape(*t, *flat));
    EXPECT_TRUE(ozm_nn_helper::is_same_shape(*std::unique_ptr<ozm_nn_tensor_base>(tensor({})),
                                             *std::unique_ptr<ozm_nn_tensor_base>(tensor({}))));

    // Each row holds a number, a divisor and the result, the smallest multiple not below the
    // number: 10 with 4 gives 12. A divisor of 0 returns the number unchanged, with no division.
    const int multiples[][3] = {{10, 4, 12}, {12, 4, 12}, {0, 4, 0}, {13, 1, 13}, {5, 0, 5}};
    for (const auto& m : multiples) {
        EXPECT_EQ(ozm_nn_helper::ge_num_divisible_by_k(m[0], m[1]), m[2]) << m[0] << "," << m[1];
    }
    // The result is the total padding, not the amount per side: (3 - 1) * 2 + 3 - 5 = 2. In the
    // next line nothing is missing: (1 - 1) * 1 + 5 - 5 = 0.
    EXPECT_EQ(ozm_nn_helper::calculate_same_padding(3, 5, 3, 2, 1), 2);
    EXPECT_EQ(ozm_nn_helper::calculate_same_padding(1, 5, 5, 1, 1), 0);
}

TEST(helper_node, OperationPredicates) {
    // The cubic operations listed are activations too, while no convolution is one. The last row
    // uses a value outside the named operations, which has to answer false to all three questions.
    const struct {
        ozm_nn_op_type op;
        bool activation, cubic, convolution;
    } cases[] = {
        {OZM_NN_OP_RELU, true, false, false},        {OZM_NN_OP_PRELU, true, false, false},
        {OZM_NN_OP_CLAMP, true, false, false},       {OZM_NN_OP_RELUX, true, false, false},
        {OZM_NN_OP_SIGMOID, true, true, false},      {OZM_NN_OP_TANH, true, true, false},
        {OZM_NN_OP_SWISH, true, true, false},        {OZM_NN_OP_HSWISH, true, true, false},
        {OZM_NN_OP_LEAKYRELU, true, true, false},    {OZM_NN_OP_CONV2D, false, false, true},
        {OZM_NN_OP_DEPTHWISE_CONV2D, false, false, true}, {OZM_NN_OP_DECONV, false, false, true},
        {OZM_NN_OP_DEPTHWISE_DECONV, false, false, true}, {OZM_NN_OP_FULLY_CONNECTED, false, false, true},
        {OZM_NN_OP_SOFTMAX, false, false, false},    {OZM_NN_OP_INVALID, false, false, false},
        {static_cast<ozm_nn_op_type>(200), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ozm_nn_helper::is_activation_op(c.op), c.activation) << c.op;
        EXPECT_EQ(ozm_nn_helper::is_cubic_activation_op(c.op), c.cubic) << c.op;
        EXPECT_EQ(ozm_nn_helper::is_convolution_family(c.op), c.convolution) << c.op;
    }
    // The loop includes the INVALID value itself, which must not count as cubic.
    for (uint32_t a = 0; a <= OZM_NN_ACTIVATION_INVALID; ++a) {
        const bool cubic = a == OZM_NN_ACTIVATION_TANH || a == OZM_NN_ACTIVATION_SIGMOID ||
                           a == OZM_NN_ACTIVATION_SWISH || a == OZM_NN_ACTIVATION_HSWISH ||
                           a == OZM_NN_ACTIVATION_LEAKYRELU;
        EXPECT_EQ(ozm_nn_helper::is_cubic_activation_fused(static_cast<ozm_nn_fused_activation>(a)), cubic) << a;
    }
}

TEST(helper_node, GlobalPoolingCoversTheInputPlane) {
    small_net net;
    // The pool's input is [1, 4, 4, 2].
    const struct {
        ozm_nn_dims_info window;
        bool global;
    } cases[] = {
        {{1, 4, 4, 1}, true}, {{1, 4, 4}, true}, {{1, 2, 2, 1}, false}, {{1, 4}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        net.pool.prop_container().set_pooling(c.window);
        EXPECT_EQ(ozm_nn_helper::is_global_pooling(net.pool), c.global) << c.window.size();
    }
    EXPECT_FALSE(ozm_nn_helper::is_global_pooling(net.conv));
    // This pool has a suitable window but no tensor on its input, so there is no plane to compare
    // with.
    ozm_nn_node_pool lonely(OZM_NN_OP_AVGPOOL);
    lonely.init();
    lonely.prop_container().set_pooling({1, 4, 4, 1});
    EXPECT_FALSE(ozm_nn_helper::is_global_pooling(lonely));
}

TEST(helper_node, CopyTensorKeepsTypeAndSignednessTogether) {
    ozm_nn_quant q(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    std::unique_ptr<ozm_nn_tensor_base> src(new ozm_nn_tensor_base("w", OZM_NN_DATA_UINT8, {1, 1, 1, 3}, q));
    // Gives the tensor real storage, laid out with depth innermost; the three bytes written next
    // need it.
    ozm_nn_helper::alloc_tensor(*src, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_BATCH});
    src->storage().data[0] = 0;
    src->storage().data[1] = 128;
    src->storage().data[2] = 255;

    std::unique_ptr<ozm_nn_tensor> same(ozm_nn_helper::copy_tensor(*src, OZM_NN_DATA_UINT8));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(bytes_of(*same), (std::vector<uint8_t>{0, 128, 255}));
    // Copying to the same type keeps the record, so the offset must travel with the bytes. The new
    // tensor gets an unset id and a buffer of its own.
    EXPECT_EQ(same->quantization().offset, -128);
    EXPECT_EQ(same->id(), 0xFFFFFFFFu);
    EXPECT_NE(same->storage().data, src->storage().data);

    std::unique_ptr<ozm_nn_tensor> f(ozm_nn_helper::copy_tensor(*src, OZM_NN_DATA_FLOAT32));
    ASSERT_NE(f, nullptr);
    // Once the values are real numbers no scale applies, so the record drops to NONE and loses its
    // sign flag.
    EXPECT_EQ(f->quantization().type, OZM_NN_QUANT_NONE);
    EXPECT_FALSE(f->quantization().is_signed);
    const std::vector<uint8_t> fb = bytes_of(*f);
    float values[3];
    // Copied out through memcpy, because the bytes carry no promise of float alignment.
    std::memcpy(values, fb.data(), sizeof(values));
    // Byte 0 decodes as (0 - 128) * 2 / 255, about -1.004. That is slightly below the nominal -1,
    // since the offset was rounded to a whole number.
    EXPECT_FLOAT_EQ(values[0], -128.0f * 2.0f / 255.0f);
    EXPECT_EQ(values[1], 0.0f);

    // Back into uint8: the new record is unsigned TF8 over [0, 255].
    std::unique_ptr<ozm_nn_tensor> u8(ozm_nn_helper::copy_tensor(*f, OZM_NN_DATA_UINT8));
    ASSERT_NE(u8, nullptr);
    EXPECT_EQ(u8->quantization().type, OZM_NN_QUANT_TF8);
    EXPECT_FALSE(u8->quantization().is_signed);
    EXPECT_EQ(u8->quantization().qmin, 0);
    EXPECT_EQ(u8->quantization().qmax, 255);

    // A byte size that disagrees with the layout: no copy.
    src->storage().size = 2;
    EXPECT_EQ(ozm_nn_helper::copy_tensor(*src, OZM_NN_DATA_UINT8), nullptr);
    // A type pair convert refuses: no copy.
    src->storage().size = 3;
    EXPECT_EQ(ozm_nn_helper::copy_tensor(*src, OZM_NN_DATA_INT16), nullptr);
}

}  // namespace
