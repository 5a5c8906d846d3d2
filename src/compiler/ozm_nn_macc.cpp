/*
 * Walks a compiled graph and counts multiply-accumulates for each node twice: once from the
 * logical shape entries, once from the extents in the tensors' storage layouts. `analyze` looks a
 * node's op type up in a table of member functions, calls the one it finds and adds its two counts
 * to the totals and to a record for the node. The handlers keep no state of their own; they read
 * tensors, stride and pooling lists from the node and answer through their arguments. An op type
 * the table lacks is no error and gets a record with zero counts. Entry 0 of an input or output
 * shape enters no product, so the batch size does not scale the counts.
 */
#include "compiler/ozm_nn_macc.h"

#include <initializer_list>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"

namespace {

constexpr int kInput = 0;
constexpr int kWeights = 1;

// The count is checked first because asking a node for a port through `port` may create it, and
// counting must not change the graph.
const ozm_nn_tensor* tensor_at(ozm_nn_node& node, ozm_nn_port_type type, int index) {
    if (index >= static_cast<int>(node.port_count(type))) {
        return nullptr;
    }
    ozm_nn_port* port = node.port(type, index);
    return port != nullptr ? port->tensor() : nullptr;
}

// The four sizes of a tensor, sign-extended; a shape of another rank
// counts as all zeros, so its layer counts nothing.
struct dims {
    int64_t d[4] = {0, 0, 0, 0};
    // The entries are widened to 64 bits here, so the products built from them are not computed in
    // 32 bits.
    explicit dims(const ozm_nn_tensor& t) {
        if (t.shape().size() == 4) {
            for (int i = 0; i < 4; ++i) {
                d[i] = t.shape()[i];
            }
        }
    }
    int64_t operator[](int i) const { return d[i]; }
};

// The product of the allocated extents of the layout entries holding the
// given dimensions; a dimension split over several entries (depth in
// blocks of 32) contributes each of them.
int64_t extents(const ozm_nn_tensor& t, std::initializer_list<uint32_t> ids) {
    // Starting at 1 means a layout with no entry for the wanted dimensions gives 1, not 0. A depth
    // of 40 laid out as 2 blocks of 32 gives 2 * 32 = 64.
    int64_t product = 1;
    for (const ozm_nn_layout_per_dim& entry : t.storage().layout) {
        for (uint32_t id : ids) {
            if (entry.dim == id) {
                product *= static_cast<int32_t>(entry.extent);
            }
        }
    }
    return product;
}

// The tensors the formulas read: input 0, the weights on input 1 and
// output 0; null where the node has none.
struct layer_tensors {
    const ozm_nn_tensor* in;
    const ozm_nn_tensor* weights;
    const ozm_nn_tensor* out;
    explicit layer_tensors(ozm_nn_node& node)
        : in(tensor_at(node, OZM_NN_PORT_INPUT, kInput)),
          weights(tensor_at(node, OZM_NN_PORT_INPUT, kWeights)),
          out(tensor_at(node, OZM_NN_PORT_OUTPUT, 0)) {}
    // Enough for the convolutions, which take the input depth from the weights and never read the
    // input tensor.
    bool weighted() const { return weights != nullptr && out != nullptr; }
    // The transposed convolutions count over input positions, so they need the input as well.
    bool complete() const { return in != nullptr && weighted(); }
};

int64_t spatial_extents(const ozm_nn_tensor& t) {
    return extents(t, {OZM_NN_DIM_HEIGHT, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH});
}

// Entry i of a parameter list; a list too short for it counts as 0.
int64_t entry(const ozm_nn_dims_info& list, size_t i) { return i < list.size() ? list[i] : 0; }

// Rounds up for positive values: a kernel side of 3 with stride 2 gives (3 + 2 - 1) / 2 = 2. A
// stride of 0, which `entry` also gives for a short list, yields 0 in place of a division by zero.
int64_t ceil_div(int64_t a, int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

uint64_t count(int64_t value) { return static_cast<uint64_t>(value); }

// Layers whose count is the output volume times a factor per output
// element: pooling windows, element-wise operations, resize taps.
uint32_t over_output(ozm_nn_node& node, int64_t per_element, uint64_t& macc, uint64_t& hw_macc) {
    const ozm_nn_tensor* out = tensor_at(node, OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const dims o(*out);
    // A 3x3 window over a [1, 10, 10, 16] output is 9 * 10 * 10 * 16 = 14400. If the layout rounds
    // the depth up to 32, the count below is 28800.
    macc = count(per_element * o[1] * o[2] * o[3]);
    hw_macc = count(per_element * spatial_extents(*out));
    return OZM_NN_STATUS_OK;
}

using handler = uint32_t (ozm_nn_macc::*)(ozm_nn_node&, uint64_t&, uint64_t&);

struct macc_rule {
    ozm_nn_op_type op;
    handler count;
};

// Each op type appears once, as `analyze` stops at the first match. A new handler has no effect
// until it has a row here.
constexpr macc_rule kRules[] = {
    {OZM_NN_OP_CONV2D, &ozm_nn_macc::handle_conv2d},
    {OZM_NN_OP_DEPTHWISE_CONV2D, &ozm_nn_macc::handle_depthwise_conv2d},
    {OZM_NN_OP_DECONV, &ozm_nn_macc::handle_deconv},
    {OZM_NN_OP_DEPTHWISE_DECONV, &ozm_nn_macc::handle_depthwise_deconv},
    {OZM_NN_OP_AVGPOOL, &ozm_nn_macc::handle_pool},
    {OZM_NN_OP_MAXPOOL, &ozm_nn_macc::handle_pool},
    {OZM_NN_OP_ELEMENTWISE_ADD, &ozm_nn_macc::handle_elementwise_op},
    {OZM_NN_OP_ELEMENTWISE_SUB, &ozm_nn_macc::handle_elementwise_op},
    {OZM_NN_OP_ELEMENTWISE_MUL, &ozm_nn_macc::handle_elementwise_op},
    {OZM_NN_OP_FULLY_CONNECTED, &ozm_nn_macc::handle_fully_connected},
    {OZM_NN_OP_RESIZE_BILINEAR, &ozm_nn_macc::handle_scaling},
    {OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, &ozm_nn_macc::handle_scaling},
    {OZM_NN_OP_BATCHNORM, &ozm_nn_macc::handle_batchnorm},
};

}  // namespace

// Only a reference is kept, so the record list must outlive this object.
ozm_nn_macc::ozm_nn_macc(ozm_nn_macc_info& info) : info_(info) {}

ozm_nn_macc::~ozm_nn_macc() = default;

uint32_t ozm_nn_macc::analyze(ozm_nn_graph_traverser_base* traverser) {
    info_.total_macc = 0;
    info_.total_hw_macc = 0;
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (ozm_nn_node_base* node : *traverser) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // Built with zero counts before the lookup, so an uncounted or failing node still has its
        // record.
        ozm_nn_macc_item_info record{node->id(), static_cast<uint32_t>(node->op_type()), node->name(), 0, 0};
        uint32_t status = OZM_NN_STATUS_OK;
        for (const macc_rule& rule : kRules) {
            if (rule.op == node->op_type()) {
                // The handler writes into locals, which reach the record only when it succeeds.
                uint64_t macc = 0;
                uint64_t hw_macc = 0;
                status = (this->*rule.count)(*node, macc, hw_macc);
                if (status == OZM_NN_STATUS_OK) {
                    record.macc = macc;
                    record.hw_macc = hw_macc;
                }
                break;
            }
        }
        // Both totals read the record before it is moved into the list, and a failed node adds 0
        // to them.
        info_.total_macc += record.macc;
        info_.total_hw_macc += record.hw_macc;
        info_.items.push_back(std::move(record));
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

// Every output element takes one full kernel over the input depth. A 3x3 kernel over depth 8 with
// a 10x10x16 output gives 3 * 3 * 8 * 16 * 10 * 10 = 115200.
uint32_t ozm_nn_macc::handle_conv2d(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const layer_tensors t(node);
    if (!t.weighted()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const dims o(*t.out);
    const dims w(*t.weights);  // [output depth, kernel height, kernel width, input depth]
    macc = count(w[1] * w[2] * w[3] * o[3] * o[1] * o[2]);
    hw_macc = count(spatial_extents(*t.out) * spatial_extents(*t.weights));
    return OZM_NN_STATUS_OK;
}

// An output element reads one channel, so the weights' depth is no factor in either count. A 3x3
// kernel with a 10x10x16 output gives 14400.
uint32_t ozm_nn_macc::handle_depthwise_conv2d(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const layer_tensors t(node);
    if (!t.weighted()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const dims o(*t.out);
    const dims w(*t.weights);  // [channels, kernel height, kernel width, multiplier]
    macc = count(w[1] * w[2] * o[3] * o[1] * o[2]);
    hw_macc = count(spatial_extents(*t.out) * extents(*t.weights, {OZM_NN_DIM_HEIGHT, OZM_NN_DIM_WIDTH}));
    return OZM_NN_STATUS_OK;
}

// The two counts take opposite views: the logical one spreads the whole kernel from each input
// position, the hardware one gathers taps for each output element.
uint32_t ozm_nn_macc::handle_deconv(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const layer_tensors t(node);
    if (!t.complete()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const dims i(*t.in);
    const dims w(*t.weights);
    const ozm_nn_dims_info& stride = node.prop_container().stride();
    // The input depth, or the weights' when the input has no four sizes.
    const int64_t depth = t.in->shape().size() == 4 ? i[3] : w[3];
    // For an input of another rank the height and width count as 0 and so does this product; the
    // fallback depth then matters to the hardware count only.
    macc = count(w[1] * w[2] * depth * w[0] * i[1] * i[2]);
    // Each output element takes the kernel taps its stride phase selects.
    const int64_t taps = ceil_div(w[2], entry(stride, 2)) * depth * ceil_div(w[1], entry(stride, 1));
    // With a 4x4 kernel, stride 2 in both directions and depth 8, each output element takes 2 * 8
    // * 2 = 32 taps.
    hw_macc = count(spatial_extents(*t.out) * taps);
    return OZM_NN_STATUS_OK;
}

// As in `handle_deconv`, but without the depth factor: entry 0 of the weights supplies the
// channels, and the output extents supply them for the hardware count.
uint32_t ozm_nn_macc::handle_depthwise_deconv(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const layer_tensors t(node);
    if (!t.complete()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const dims i(*t.in);
    const dims w(*t.weights);
    const ozm_nn_dims_info& stride = node.prop_container().stride();
    macc = count(w[1] * w[2] * w[0] * i[1] * i[2]);
    const int64_t taps = ceil_div(w[1], entry(stride, 1)) * ceil_div(w[2], entry(stride, 2));
    hw_macc = count(spatial_extents(*t.out) * taps);
    return OZM_NN_STATUS_OK;
}

// Entries 1 and 2 of the pooling list are the window's sides. A list too short for them gives zero
// counts with an OK status.
uint32_t ozm_nn_macc::handle_pool(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const ozm_nn_dims_info& window = node.prop_container().pooling();
    return over_output(node, entry(window, 1) * entry(window, 2), macc, hw_macc);
}

uint32_t ozm_nn_macc::handle_elementwise_op(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    return over_output(node, 1, macc, hw_macc);
}

uint32_t ozm_nn_macc::handle_fully_connected(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const ozm_nn_tensor* in = tensor_at(node, OZM_NN_PORT_INPUT, kInput);
    const ozm_nn_tensor* out = tensor_at(node, OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Entry 3 of each shape whatever its rank; a shorter shape counts 0.
    macc = count(entry(in->shape(), 3) * entry(out->shape(), 3));
    hw_macc = count(extents(*in, {OZM_NN_DIM_DEPTH}) * extents(*out, {OZM_NN_DIM_DEPTH}));
    return OZM_NN_STATUS_OK;
}

// The table sends only the two resize types here; the default case answers a direct call with
// another op type.
uint32_t ozm_nn_macc::handle_scaling(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    switch (node.op_type()) {
        case OZM_NN_OP_RESIZE_BILINEAR:
            return over_output(node, 4, macc, hw_macc);
        case OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR:
            return over_output(node, 1, macc, hw_macc);
        default:
            return OZM_NN_STATUS_UNSUPPORTED;
    }
}

// Counts one operation per input element, so neither the parameters nor the output are looked at.
uint32_t ozm_nn_macc::handle_batchnorm(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc) {
    const ozm_nn_tensor* in = tensor_at(node, OZM_NN_PORT_INPUT, kInput);
    if (in == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const dims i(*in);
    macc = count(i[1] * i[2] * i[3]);
    hw_macc = count(spatial_extents(*in));
    return OZM_NN_STATUS_OK;
}
