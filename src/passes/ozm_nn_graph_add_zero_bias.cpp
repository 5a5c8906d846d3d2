/*
 * Finds convolutions and deconvolutions, depthwise ones included, and wires a constant of zeros to
 * input 2 of those that hold no tensor there. transform hands each match to transform_subgraph,
 * which decides whether the layer needs anything. insert_zero_bias then does the graph work: it
 * counts output channels from the weight shape, adds a constant node, puts the new tensor on its
 * output and joins that output to the bias port. Type and quantisation of the bias follow the
 * weights, so input 1 must already carry its tensor.
 */
#include "passes/ozm_nn_graph_add_zero_bias.h"

#include <limits>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"

namespace {

const ozm_nn_graph_pattern layers = ozm_nn_graph_pattern::ops(
    {OZM_NN_OP_CONV2D, OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_DECONV, OZM_NN_OP_DEPTHWISE_DECONV});

// The bias quantisation for weights of each kind: real value = stored
// value, over the kind's unsigned range. Per-channel weights get the
// per-tensor kind of their width: a per-channel kind without channel
// entries could not be converted, and one scale is exact for zeros.
struct bias_quant_row {
    // Lookup key. The table holds each kind once, so at most one row applies to a given weight
    // tensor.
    ozm_nn_quant_type weights;
    ozm_nn_quant_type bias;
    float max;
    int64_t qmax;
};

constexpr bias_quant_row bias_quant_rows[] = {
    {OZM_NN_QUANT_TF8, OZM_NN_QUANT_TF8, 255.0f, 255},
    {OZM_NN_QUANT_TF16, OZM_NN_QUANT_TF16, 65535.0f, 65535},
    {OZM_NN_QUANT_TF32, OZM_NN_QUANT_TF32, 255.0f, 4294967295},
    {OZM_NN_QUANT_TF8_PER_CHAN, OZM_NN_QUANT_TF8, 255.0f, 255},
    {OZM_NN_QUANT_TF16_PER_CHAN, OZM_NN_QUANT_TF16, 255.0f, 65535},
    {OZM_NN_QUANT_TF32_PER_CHAN, OZM_NN_QUANT_TF32, 255.0f, 4294967295},
};

// Starts with the kind passed in, an unsigned real range of 0 to 255 and scale 1, then lets the
// matching row overwrite type, max and qmax. TF8_PER_CHAN weights, for example, end up as TF8 with
// max 255 and qmax 255. A kind without a row keeps its own type and a qmax of 0.
ozm_nn_quant bias_quant(ozm_nn_quant_type kind) {
    ozm_nn_quant q;
    q.type = kind;
    q.min = 0.0f;
    q.max = 255.0f;
    q.is_signed = false;
    q.offset = 0;
    q.scale = 1.0f;
    q.qmin = 0;
    q.qmax = 0;
    for (const bias_quant_row& row : bias_quant_rows) {
        if (row.weights == kind) {
            q.type = row.bias;
            q.max = row.max;
            q.qmax = row.qmax;
        }
    }
    return q;
}

// One bias value per output channel: weights are [output channels, rows,
// columns, input channels], depthwise ones [channels, rows, columns,
// multiplier] with channel c x multiplier + m.
bool output_channels(const ozm_nn_node_base& node, const ozm_nn_tensor& weights, int& channels) {
    const ozm_nn_tensor_shape& w = weights.shape();
    // The rank has to be settled first, because w[3] is read below for depthwise layers.
    if (w.size() != 4) {
        return false;
    }
    const bool depthwise =
        node.op_type() == OZM_NN_OP_DEPTHWISE_CONV2D || node.op_type() == OZM_NN_OP_DEPTHWISE_DECONV;
    uint64_t count = 0;
    // Convolution weights [16, 3, 3, 8] give 16; depthwise weights [8, 3, 3, 2] give 8 x 2 = 16.
    // The limit keeps the product within int, the type the bias shape is built from.
    if (!ozm_nn_checked_size::product(depthwise ? ozm_nn_tensor_shape{w[0], w[3]} : ozm_nn_tensor_shape{w[0]},
                                      std::numeric_limits<int>::max(), count)) {
        return false;
    }
    channels = static_cast<int>(count);
    return true;
}

}  // namespace

ozm_nn_graph_add_zero_bias::ozm_nn_graph_add_zero_bias(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_ADD_ZERO_BIAS)) {}

uint32_t ozm_nn_graph_add_zero_bias::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                               bool& changed) {
    return visit_matches(matcher, layers, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_add_zero_bias::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                        bool& changed) {
    ozm_nn_node_base* node = subgraph_op_node(sg, 0, -1);
    // A layer without a third input port is an error, while a port that merely holds no tensor is
    // the case to be filled in.
    const ozm_nn_port_base* bias = node != nullptr ? node->get_port(OZM_NN_PORT_INPUT, 2) : nullptr;
    if (bias == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (bias->tensor() != nullptr) {
        return OZM_NN_STATUS_OK;
    }
    const uint32_t st = insert_zero_bias(graph, *node);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    changed = true;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_add_zero_bias::insert_zero_bias(ozm_nn_graph_base& graph, ozm_nn_node_base& node) {
    const ozm_nn_tensor* weights = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 1);
    ozm_nn_port_base* bias_port = node.get_port(OZM_NN_PORT_INPUT, 2);
    int channels = 0;
    // Tested before anything is added, so a layer refused here leaves the graph as it was.
    if (weights == nullptr || bias_port == nullptr || !output_channels(node, *weights, channels)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_node_base* constant = ozm_nn_graph_transform_helper(factory_).add_constant_node(graph);
    if (constant == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    ozm_nn_port_base* out = constant->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The data type comes from the weights as well, so that it agrees with the quantisation kind,
    // which bias_quant derives from the same tensor.
    ozm_nn_tensor* bias = factory_.create_tensor("inserted_bias", weights->data_type(), {1, 1, 1, channels},
                                                 bias_quant(weights->quantization().type));
    if (bias == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    // Zeroed, owned by the tensor, one value per output channel.
    const uint32_t st =
        ozm_nn_helper::alloc_tensor(*bias, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_BATCH});
    // Attached before the allocation status is looked at, so the constant's port holds the tensor
    // on the failing path too.
    out->set_tensor(bias);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    return graph.add_edge(*out, *bias_port);
}
