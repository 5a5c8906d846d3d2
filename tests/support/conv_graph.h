#ifndef WYX_TESTS_CONV_GRAPH_H
#define WYX_TESTS_CONV_GRAPH_H

// Convolution layers with real weights for target and stage tests: every
// layer a 3x3 SAME convolution with 8-bit data, weights on port 1 in the
// graph model's order [out channels, kernel rows, kernel columns, in
// channels] and 32-bit biases on port 2.

#include <cstdint>
#include <vector>

#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "support/tensor_bytes.h"

namespace wyx_test {

inline ozm_nn_tensor* out_tensor(ozm_nn_node_base* n, int port = 0) {
    return n->port(OZM_NN_PORT_OUTPUT, port)->tensor();
}

// Shape, data type and quantisation of an activation.
inline void set_activation(ozm_nn_tensor* t, const ozm_nn_tensor_shape& shape) {
    t->shape() = shape;
    t->quantization() = ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 6.0f, false, false);
    t->set_data_type(OZM_NN_DATA_UINT8);
}

// A constant tensor holding `bytes`, stored innermost dimension first in
// the order `ids`.
inline void set_constant(ozm_nn_tensor* t, const ozm_nn_tensor_shape& shape, ozm_nn_data_type type,
                         const ozm_nn_quant& quant, const std::vector<uint32_t>& ids,
                         const std::vector<uint8_t>& bytes) {
    t->shape() = shape;
    t->quantization() = quant;
    t->set_data_type(type);
    set_bytes(*t, bytes);
    t->storage().layout.clear();
    for (uint32_t id : ids) {
        const uint32_t n = static_cast<uint32_t>(shape[id]);
        t->storage().layout.push_back({id, 0, n, n});
    }
}

struct conv_layer {
    ozm_nn_node_base* conv;
    ozm_nn_node_base* weights;
    ozm_nn_node_base* bias;
};

// A convolution of `in_channels` to `out_channels` over an h x w map fed
// by `from`, ids from `id` on (conv, weights, bias).
inline conv_layer add_conv(graph_test_builder& b, ozm_nn_node_base* from, uint32_t id, int h, int w,
                           int in_channels, int out_channels, ozm_nn_op_type op = OZM_NN_OP_CONV2D) {
    conv_layer l{b.op(id, op), b.constant(id + 1), b.constant(id + 2)};
    const bool depthwise = op == OZM_NN_OP_DEPTHWISE_CONV2D;
    // Depthwise weights are [channels, rows, columns, multiplier].
    const ozm_nn_tensor_shape wshape =
        depthwise ? ozm_nn_tensor_shape{out_channels, 3, 3, 1} : ozm_nn_tensor_shape{out_channels, 3, 3, in_channels};
    std::vector<uint8_t> wbytes(static_cast<size_t>(wshape[0]) * 9 * wshape[3]);
    for (size_t i = 0; i < wbytes.size(); ++i) {
        wbytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // Stored as the converter stores them: the caller's (rows, columns, in,
    // out) or (rows, columns, channels, multiplier) bytes under the
    // relabelled shape.
    set_constant(out_tensor(l.weights), wshape, OZM_NN_DATA_UINT8,
                 ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false),
                 depthwise ? std::vector<uint32_t>{3, 0, 2, 1} : std::vector<uint32_t>{0, 3, 2, 1}, wbytes);
    std::vector<uint8_t> bias(static_cast<size_t>(out_channels) * 4);
    for (int c = 0; c < out_channels; ++c) {
        bias[static_cast<size_t>(c) * 4] = static_cast<uint8_t>(c);
    }
    ozm_nn_quant bq(OZM_NN_QUANT_TF32, -1.0f, 1.0f, true, 0, 1.0f / 4096, false);
    // Biases as the converter relabels them: [out channels, 1, 1, 1].
    set_constant(out_tensor(l.bias), {out_channels, 1, 1, 1}, OZM_NN_DATA_INT32, bq, {0, 3, 2, 1}, bias);
    set_activation(out_tensor(l.conv), {1, h, w, out_channels});
    ozm_nn_prop_container_base& props = l.conv->prop_container();
    props.set_stride({1, 1, 1, 1});
    props.set_dilation({1, 1, 1, 1});
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    props.set_padding(same);
    b.connect(from, l.conv);
    b.connect(l.weights, l.conv, 1);
    b.connect(l.bias, l.conv, 2);
    return l;
}

// input -> CONV2D -> CONV2D -> output on an h x w map: 16 channels, then
// 32, then 32.
struct two_conv_graph {
    explicit two_conv_graph(int h = 8, int w = 8) {
        in = b.input(1);
        set_activation(out_tensor(in), {1, h, w, 16});
        first = add_conv(b, in, 10, h, w, 16, 32);
        second = add_conv(b, first.conv, 20, h, w, 32, 32);
        out = b.output(2);
        b.connect(second.conv, out);
    }
    graph_test_builder b;
    ozm_nn_node_base* in;
    conv_layer first;
    conv_layer second;
    ozm_nn_node_base* out;
};

}  // namespace wyx_test

#endif
