/*
 * Checks requantisation at two levels: one tensor given a new scale or range, and a graph node
 * whose output and constant input change width. The tensor tests build a small tensor, load raw
 * bytes, call the helper, then read back both the bytes and the quantization record, because
 * either can change without the other. The node tests use a three-node graph where a link shares
 * one tensor between two ports. Status 0 means success, 2 goes with a kind or mode that is not
 * handled and 5 with unusable input; a non-zero status does not imply an unchanged record.
 */
#include "numeric/ozm_nn_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_const.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_input.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/numeric_test_support.h"

namespace {

using wyx_test::as;
using wyx_test::bytes_of;
using wyx_test::logged;
using wyx_test::raw;
using wyx_test::set_bytes;

// Scale and offset are given explicitly and need not agree with the fixed 0..1 limits, so work out
// expected codes from scale and offset alone.
std::unique_ptr<ozm_nn_tensor_base> tensor(ozm_nn_data_type type, ozm_nn_quant_type kind,
                                           bool is_signed, float scale, int32_t offset,
                                           const ozm_nn_tensor_shape& shape) {
    ozm_nn_quant q(kind, 0.0f, 1.0f, is_signed, offset, scale, false);
    return std::unique_ptr<ozm_nn_tensor_base>(new ozm_nn_tensor_base("t", type, shape, q));
}

TEST(helper_requant, NewRangeKeepsTheRealValues) {
    auto u8 = tensor(OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8, false, 1.0f, 0, {1, 1, 1, 5});
    set_bytes(*u8, {0, 1, 2, 3, 255}, 3);
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_delta_offset(*u8, 2.0f, 0), 0u);
    // Doubling the scale halves the codes, and halves round away from zero: 1 gives 0.5 and
    // becomes 1, 3 gives 1.5 and becomes 2, 255 gives 127.5 and becomes 128.
    EXPECT_EQ(bytes_of(*u8), (std::vector<uint8_t>{0, 1, 1, 2, 128}));
    EXPECT_EQ(u8->quantization().scale, 2.0f);
    // The limits are recomputed from the new scale: code 255 times 2.0 is 510.
    EXPECT_EQ(u8->quantization().max, 510.0f);
    // The rewritten data starts at the front of its storage, so an offset read before the call no
    // longer applies.
    EXPECT_EQ(u8->storage().offset, 0u);

    // The largest 32-bit value becomes 2^32 in single precision.
    auto u32 = tensor(OZM_NN_DATA_UINT32, OZM_NN_QUANT_TF32, false, 1.0f, 0, {1, 1, 1, 2});
    set_bytes(*u32, raw(std::vector<uint32_t>{5, 4294967295u}));
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_delta_offset(*u32, 2.0f, 0), 0u);
    // 5 / 2 = 2.5 rounds to 3, and 2^32 / 2 = 2147483648 still fits in 32 bits.
    EXPECT_EQ(as<uint32_t>(*u32), (std::vector<uint32_t>{3, 2147483648u}));

    auto s16 = tensor(OZM_NN_DATA_INT16, OZM_NN_QUANT_TF16, true, 0.5f, 0, {1, 1, 1, 3});
    set_bytes(*s16, raw(std::vector<int16_t>{-32768, -3, 32767}));
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_min_max(*s16, -4096.0f, 4096.0f), 0u);
    EXPECT_EQ(s16->storage().size, 6u);
    const std::vector<int16_t> got = as<int16_t>(*s16);
    // Only the middle value is compared, because the outer two stand for -16384 and 16383.5, far
    // outside the new limits. The step is about 0.125002, so -1.5 becomes -11.9998 and rounds to
    // -12; the signed offset is round(-32767.5) + 32768 = 0.
    EXPECT_EQ(got[1], -12);  // -1.5 in steps of 8192/65535, then the offset
}

TEST(helper_requant, WhatIsLeftAlone) {
    auto f = tensor(OZM_NN_DATA_FLOAT32, OZM_NN_QUANT_TF8, false, 1.0f, 0, {1, 1, 1, 1});
    set_bytes(*f, raw(std::vector<float>{1.5f}));
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_min_max(*f, -1.0f, 1.0f), 0u);
    EXPECT_EQ(as<float>(*f), std::vector<float>{1.5f});
    // Float data is not rewritten, but the record still takes the new range: round(-1 / (2/255)) =
    // round(-127.5) = -128.
    EXPECT_EQ(f->quantization().offset, -128);

    // An incomplete record: the range is not applied and the data cannot
    // be requantised.
    std::unique_ptr<ozm_nn_tensor_base> unset(
        new ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, {1, 1, 1, 2}, ozm_nn_quant()));
    unset->quantization().type = OZM_NN_QUANT_TF8;
    set_bytes(*unset, {1, 2});
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_min_max(*unset, -1.0f, 1.0f), 5u);
    // NaN never compares equal, even to itself, so an unset limit has to be tested with isnan.
    EXPECT_TRUE(std::isnan(unset->quantization().min));
    EXPECT_EQ(bytes_of(*unset), (std::vector<uint8_t>{1, 2}));

    // A three-dimensional shape: the data stays, the new record is stored.
    auto flat = tensor(OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8, false, 1.0f, 0, {1, 2, 1});
    set_bytes(*flat, {9, 10});
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_min_max(*flat, 0.0f, 510.0f), 5u);
    EXPECT_EQ(bytes_of(*flat), (std::vector<uint8_t>{9, 10}));
    // The record already describes 0..510 (510 / 255 = 2) while the bytes keep their old codes, so
    // after this status the two no longer match.
    EXPECT_EQ(flat->quantization().scale, 2.0f);

    // Storage shorter than the shape: refused, never read past.
    auto short_data = tensor(OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16, false, 1.0f, 0, {1, 1, 1, 4});
    // Four 16-bit elements need 8 bytes and only 4 are supplied.
    set_bytes(*short_data, {1, 0, 2, 0});
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_min_max(*short_data, 0.0f, 1.0f), 5u);

    auto qmn = tensor(OZM_NN_DATA_UINT8, OZM_NN_QUANT_QMN8, false, 1.0f, 0, {1, 1, 1, 1});
    // This kind has no code range of its own for the helper to fill in, so the test supplies one.
    qmn->quantization().qmin = 0;
    qmn->quantization().qmax = 255;
    set_bytes(*qmn, {7});
    // Status 2 leaves the codes alone, yet the new limits are stored.
    EXPECT_EQ(ozm_nn_helper::re_quant_tensor_min_max(*qmn, 0.0f, 510.0f), 2u);
    EXPECT_EQ(bytes_of(*qmn), std::vector<uint8_t>{7});
    EXPECT_EQ(qmn->quantization().max, 510.0f);
}

// input -> conv <- weights (constant, 8-bit data)
struct conv_net {
    ozm_nn_node_input input;
    ozm_nn_node_const weights;
    ozm_nn_node_conv2d conv{OZM_NN_OP_CONV2D};

    // The nodes are initialised before their ports are fetched, because attach() and the last line
    // dereference port() results without a check.
    conv_net() {
        input.init();
        weights.init();
        conv.init();
        conv.set_name("conv1");
        attach(input, conv, 0, new_tensor(false));
        attach(weights, conv, 1, new_tensor(true));
        // Nothing consumes the convolution's output, so its tensor is set on the port directly
        // instead of through attach().
        conv.port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(new_tensor(false));
    }

    static ozm_nn_tensor_base* new_tensor(bool with_data) {
        ozm_nn_quant q(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false);
        auto* t = new ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, {1, 1, 1, 2}, q);
        if (with_data) {
            set_bytes(*t, {0, 255});
        }
        return t;
    }

    // Both ports get the same tensor pointer and each is registered as the other's pair, so the
    // link can be followed in either direction.
    static void attach(ozm_nn_node_base& from, ozm_nn_node_base& to, int index,
                       ozm_nn_tensor_base* t) {
        ozm_nn_port_base* out = from.port(OZM_NN_PORT_OUTPUT, 0);
        ozm_nn_port_base* in = to.port(OZM_NN_PORT_INPUT, index);
        out->set_tensor(t);
        in->set_tensor(t);
        out->add_pair_port(in);
        in->add_pair_port(out);
    }

    ozm_nn_tensor* out(ozm_nn_node_base& n) { return n.port(OZM_NN_PORT_OUTPUT, 0)->tensor(); }
};

TEST(helper_requant, NodesAndTheirConstantInputs) {
    {
        conv_net net;
        std::string log;
        // Starts at a value the call is not expected to return, so a status that was never
        // assigned cannot pass for success.
        uint32_t status = 9;
        log = logged([&] { status = ozm_nn_helper::requant_node({&net.conv}, 1); });
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(log, "Warn: node conv1: potential saturation loss on 16-bit weight\n\n");
        EXPECT_EQ(net.out(net.conv)->data_type(), OZM_NN_DATA_UINT16);
        EXPECT_EQ(net.out(net.weights)->data_type(), OZM_NN_DATA_UINT16);
        // Two elements at two bytes each: the weight data itself was widened, not just its type
        // label.
        EXPECT_EQ(net.out(net.weights)->storage().size, 4u);
        // The other input is not constant and keeps its 8-bit type.
        EXPECT_EQ(net.out(net.input)->data_type(), OZM_NN_DATA_UINT8);
    }
    {
        conv_net net;
        // Mode 2 widens the output but leaves the weights at 8 bits, so there is no saturation
        // warning.
        EXPECT_EQ(logged([&] { EXPECT_EQ(ozm_nn_helper::requant_node({&net.conv}, 2), 0u); }), "");
        EXPECT_EQ(net.out(net.conv)->data_type(), OZM_NN_DATA_UINT16);
        EXPECT_EQ(net.out(net.weights)->data_type(), OZM_NN_DATA_UINT8);
    }
    conv_net net;
    // An empty list and a null node both give 5, while an unknown mode on a valid node gives 2.
    EXPECT_EQ(ozm_nn_helper::requant_node({}, 1), 5u);
    EXPECT_EQ(ozm_nn_helper::requant_node({&net.conv}, 9), 2u);
    EXPECT_EQ(ozm_nn_helper::requant_node({nullptr}, 1), 5u);
}

TEST(helper_requant, SupportAndDefaultOutput) {
    // The bound is inclusive, so OZM_NN_OP_INVALID itself is checked and must be unsupported. A
    // new operation type shifts or extends these numbers and needs the expression below updated.
    for (uint32_t op = 0; op <= OZM_NN_OP_INVALID; ++op) {
        const bool expected = (op >= 2 && op <= 7) || (op >= 9 && op <= 13) || op == 15 || op == 16;
        ozm_nn_node_base node(OZM_NN_NODE_OP, static_cast<ozm_nn_op_type>(op));
        EXPECT_EQ(ozm_nn_helper::if_support_requant(node), expected) << op;
    }

    EXPECT_EQ(ozm_nn_helper::set_default_qoz_output_quantization(nullptr), 5u);
    auto t = tensor(OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8, false, 1.0f, 3, {1, 1, 1, 1});
    // Two channel entries are added to show that the default output record leaves them in place.
    t->quantization().per_channel.resize(2);
    EXPECT_EQ(ozm_nn_helper::set_default_qoz_output_quantization(t.get()), 0u);
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_INT32);
    const ozm_nn_quant& q = t->quantization();
    EXPECT_EQ(q.type, OZM_NN_QUANT_TF32);
    EXPECT_TRUE(q.is_signed);
    EXPECT_EQ(q.offset, 0);
    // This is 2^-20, so the lowest code gives -2^31 / 2^20 = -2048. The highest falls just short
    // of 2048 and rounds to it in single precision.
    EXPECT_EQ(q.scale, 9.5367431640625e-07f);
    EXPECT_EQ(q.qmin, -2147483648LL);
    EXPECT_EQ(q.qmax, 2147483647LL);
    EXPECT_EQ(q.min, -2048.0f);
    EXPECT_EQ(q.max, 2048.0f);
    EXPECT_EQ(q.per_channel.size(), 2u);

    // A tensor that is already INT32 is accepted but not touched, even though its record is of
    // another kind.
    auto i32 = tensor(OZM_NN_DATA_INT32, OZM_NN_QUANT_TF8, false, 1.0f, 3, {1, 1, 1, 1});
    EXPECT_EQ(ozm_nn_helper::set_default_qoz_output_quantization(i32.get()), 0u);
    EXPECT_EQ(i32->quantization().type, OZM_NN_QUANT_TF8);
    EXPECT_EQ(i32->quantization().offset, 3);
}

}  // namespace
