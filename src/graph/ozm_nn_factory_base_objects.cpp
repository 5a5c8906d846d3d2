/*
 * Builds nodes from a compile-time table and graphs from a name. For an operation, create_node
 * calls create_op_node, which finds the row of the op type, has make_node construct the class
 * named there and enables the row's extra properties. Only then does create_node run init(), so
 * the node already carries those properties when it initialises. When construction or init()
 * fails, the caller gets null and the half-made object is deleted.
 */
#include <new>

#include "graph/ozm_nn_factory_base.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_activation.h"
#include "graph/ozm_nn_node_const.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_dynamic.h"
#include "graph/ozm_nn_node_elementwise_op.h"
#include "graph/ozm_nn_node_generic.h"
#include "graph/ozm_nn_node_gru.h"
#include "graph/ozm_nn_node_input.h"
#include "graph/ozm_nn_node_lstm.h"
#include "graph/ozm_nn_node_one_aux.h"
#include "graph/ozm_nn_node_output.h"
#include "graph/ozm_nn_node_pool.h"
#include "graph/ozm_nn_node_reshape.h"
#include "graph/ozm_nn_node_rnn.h"
#include "graph/ozm_nn_node_uniseq_lstm.h"
#include "graph/ozm_nn_prop_container_base.h"

// Node and graph creation by type.

namespace {

// Selects the constructor call in make_node. Several op types share a class and are told apart by
// the op passed to its constructor, as RELU, SIGMOID and TANH are with activation. A new
// enumerator needs its own case there, or its rows yield null nodes.
enum class node_class {
    dynamic,
    conv2d,
    pool,
    elementwise,
    reshape,
    activation,
    one_aux,
    rnn,
    gru,
    lstm,
    uniseq_lstm,
    generic,      // the class's default ports
    generic_3_1,  // three inputs, one output
    generic_2_1,  // two inputs, one output
};

// Marks an unused slot in a row's kinds. create_op_node skips it, so {none, none} means that the
// factory enables nothing beyond what the class does itself.
constexpr ozm_nn_op_prop none = OZM_NN_PROP_INVALID;

// The class of each operation type and the property kinds the factory
// enables beyond those the class enables itself, in order. One row per
// operation type, in operation order.
struct op_node_row {
    ozm_nn_op_type op;
    node_class cls;
    // Both slots are written out in each row because a slot left out of the braces would be
    // initialised to the value 0, whether or not that equals none.
    ozm_nn_op_prop kinds[2];
};

// The op value is the index into this table, so a row's position matters as much as its content. A
// new operation's row goes at the position of its enum value. As an example, the row of
// OZM_NN_OP_RESIZE_BILINEAR produces a generic node on which the resize property is enabled first
// and the padding property second.
constexpr op_node_row op_node_table[] = {
    {OZM_NN_OP_UNKNOWN, node_class::dynamic, {none, none}},
    {OZM_NN_OP_NOP, node_class::generic, {none, none}},
    {OZM_NN_OP_CONV2D, node_class::conv2d, {none, none}},
    {OZM_NN_OP_DEPTHWISE_CONV2D, node_class::conv2d, {none, none}},
    {OZM_NN_OP_DECONV, node_class::conv2d, {none, none}},
    {OZM_NN_OP_DEPTHWISE_DECONV, node_class::conv2d, {none, none}},
    {OZM_NN_OP_AVGPOOL, node_class::pool, {none, none}},
    {OZM_NN_OP_MAXPOOL, node_class::pool, {none, none}},
    {OZM_NN_OP_CONCAT, node_class::dynamic, {OZM_NN_PROP_WORKING_AXIS, none}},
    {OZM_NN_OP_ELEMENTWISE_ADD, node_class::elementwise, {none, none}},
    {OZM_NN_OP_ELEMENTWISE_SUB, node_class::elementwise, {none, none}},
    {OZM_NN_OP_ELEMENTWISE_MUL, node_class::elementwise, {none, none}},
    {OZM_NN_OP_FULLY_CONNECTED, node_class::conv2d, {none, none}},
    {OZM_NN_OP_RESIZE_BILINEAR, node_class::generic, {OZM_NN_PROP_RESIZE, OZM_NN_PROP_PADDING}},
    {OZM_NN_OP_RESHAPE, node_class::reshape, {none, none}},
    {OZM_NN_OP_RELU, node_class::activation, {none, none}},
    {OZM_NN_OP_PRELU, node_class::one_aux, {OZM_NN_PROP_FUSED_ACTIVATION, none}},
    {OZM_NN_OP_SOFTMAX, node_class::generic, {OZM_NN_PROP_SOFTMAX_BETA, OZM_NN_PROP_WORKING_AXIS}},
    {OZM_NN_OP_QUANTIZE, node_class::generic, {none, none}},
    {OZM_NN_OP_REQUANTIZE, node_class::generic, {OZM_NN_PROP_QUANTIZATION, none}},
    {OZM_NN_OP_DEQUANTIZE, node_class::generic, {none, none}},
    {OZM_NN_OP_BIAS_ADD, node_class::one_aux, {none, none}},
    {OZM_NN_OP_PAD, node_class::generic, {OZM_NN_PROP_PADDING, none}},
    {OZM_NN_OP_MIN, node_class::generic, {none, none}},
    {OZM_NN_OP_MAX, node_class::generic, {none, none}},
    {OZM_NN_OP_DEPTH2SPACE, node_class::generic, {none, none}},
    {OZM_NN_OP_CLAMP, node_class::generic, {OZM_NN_PROP_QUANTIZATION, none}},
    {OZM_NN_OP_BATCHNORM, node_class::generic_3_1, {none, none}},
    {OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, node_class::generic, {OZM_NN_PROP_RESIZE, OZM_NN_PROP_PADDING}},
    {OZM_NN_OP_RELUX, node_class::activation, {none, none}},
    {OZM_NN_OP_SIGMOID, node_class::activation, {none, none}},
    {OZM_NN_OP_TANH, node_class::activation, {none, none}},
    {OZM_NN_OP_SWISH, node_class::activation, {none, none}},
    {OZM_NN_OP_HSWISH, node_class::activation, {none, none}},
    {OZM_NN_OP_PERMUTE, node_class::generic, {OZM_NN_PROP_PERMUTE_ORDER, none}},
    {OZM_NN_OP_ARGMAX, node_class::generic, {OZM_NN_PROP_WORKING_AXIS, none}},
    {OZM_NN_OP_ARGMIN, node_class::generic, {OZM_NN_PROP_WORKING_AXIS, none}},
    {OZM_NN_OP_LEAKYRELU, node_class::activation, {none, none}},
    {OZM_NN_OP_REDUCE, node_class::generic, {OZM_NN_PROP_MULTI_AXES, OZM_NN_PROP_REDUCE_TYPE}},
    {OZM_NN_OP_LAYOUT_CONVERT, node_class::generic, {none, none}},
    {OZM_NN_OP_LOG, node_class::generic, {none, none}},
    {OZM_NN_OP_POW, node_class::generic_2_1, {none, none}},
    {OZM_NN_OP_SQRT, node_class::generic, {none, none}},
    {OZM_NN_OP_EXP, node_class::generic, {none, none}},
    {OZM_NN_OP_SQUEEZE, node_class::generic, {OZM_NN_PROP_MULTI_AXES, OZM_NN_PROP_PADDING}},
    {OZM_NN_OP_SLICE, node_class::generic, {OZM_NN_PROP_SLICE_VECTORS, none}},
    {OZM_NN_OP_RNN, node_class::rnn, {none, none}},
    {OZM_NN_OP_UNSQUEEZE, node_class::generic, {OZM_NN_PROP_MULTI_AXES, OZM_NN_PROP_PADDING}},
    {OZM_NN_OP_GRU, node_class::gru, {none, none}},
    {OZM_NN_OP_ELEMENTWISE_DIV, node_class::elementwise, {none, none}},
    {OZM_NN_OP_TRANSPOSE, node_class::generic, {OZM_NN_PROP_MULTI_AXES, none}},
    {OZM_NN_OP_LSTM, node_class::lstm, {none, none}},
    {OZM_NN_OP_MATMUL, node_class::generic_2_1, {none, none}},
    {OZM_NN_OP_GEMM, node_class::generic_3_1, {none, none}},
    {OZM_NN_OP_SPACE2DEPTH, node_class::generic, {none, none}},
    {OZM_NN_OP_LOGSOFTMAX, node_class::generic, {OZM_NN_PROP_SOFTMAX_BETA, OZM_NN_PROP_WORKING_AXIS}},
    {OZM_NN_OP_UNISEQ_LSTM, node_class::uniseq_lstm, {none, none}},
    {OZM_NN_OP_HARDTANH, node_class::activation, {OZM_NN_PROP_HARDTANH_RANGE, none}},
    {OZM_NN_OP_MAXOUT, node_class::generic, {none, none}},
    {OZM_NN_OP_FRAMER, node_class::generic, {OZM_NN_PROP_FRAMER_CONFIG, none}},
    {OZM_NN_OP_GATHER, node_class::generic_2_1, {OZM_NN_PROP_WORKING_AXIS, OZM_NN_PROP_PADDING}},
    {OZM_NN_OP_INNER_PRODUCT, node_class::generic, {none, none}},
    {OZM_NN_OP_INPUT_NORMALIZE, node_class::generic, {none, none}},
    {OZM_NN_OP_FEATURE_NORMALIZE, node_class::generic, {none, none}},
    {OZM_NN_OP_CONSTANT, node_class::generic, {none, none}},
    {OZM_NN_OP_FEATURE, node_class::generic, {none, none}},
    {OZM_NN_OP_SHAPE, node_class::generic, {none, none}},
    {OZM_NN_OP_ACCUMULATE, node_class::generic, {none, none}},
    {OZM_NN_OP_CONV1D, node_class::conv2d, {none, none}},
    {OZM_NN_OP_CLIP, node_class::generic, {OZM_NN_PROP_CLIP_RANGE, none}},
    {OZM_NN_OP_SVDRNN, node_class::generic, {none, none}},
    {OZM_NN_OP_CONSTANT_FILL, node_class::generic, {OZM_NN_PROP_CONSTFILL_CONFIG, OZM_NN_PROP_PADDING}},
    {OZM_NN_OP_SMMOP, node_class::generic, {none, none}},
    {OZM_NN_OP_FSTOP, node_class::generic, {none, none}},
    {OZM_NN_OP_HMMOP, node_class::generic, {none, none}},
    {OZM_NN_OP_CLP, node_class::generic, {none, none}},
    {OZM_NN_OP_PCEN, node_class::generic, {none, none}},
    {OZM_NN_OP_GLOBAL_AVERAGE_POOL, node_class::pool, {none, none}},
};

// Evaluated at compile time. A swapped, doubled or missing row in the middle shows up as the first
// index whose op differs from it.
constexpr bool table_in_op_order() {
    for (uint32_t i = 0; i < sizeof op_node_table / sizeof op_node_table[0]; ++i) {
        if (op_node_table[i].op != i) {
            return false;
        }
    }
    // The loop alone would accept a table cut off at its end: without the last row the remaining
    // ones still match their indexes, but the count is then one less than OZM_NN_OP_INVALID.
    return sizeof op_node_table / sizeof op_node_table[0] == OZM_NN_OP_INVALID;
}
// create_op_node depends on this: once op is below OZM_NN_OP_INVALID, the plain index is inside
// the table and reaches the row of that very op.
static_assert(table_in_op_order(), "one row per operation type, in order");

// Uses the nothrow form of new, so running out of memory for the node gives null, which
// create_op_node passes on, instead of a std::bad_alloc.
ozm_nn_node_base* make_node(node_class cls, ozm_nn_op_type op) {
    switch (cls) {
        case node_class::dynamic: return new (std::nothrow) ozm_nn_node_dynamic(op);
        case node_class::conv2d: return new (std::nothrow) ozm_nn_node_conv2d(op);
        case node_class::pool: return new (std::nothrow) ozm_nn_node_pool(op);
        case node_class::elementwise: return new (std::nothrow) ozm_nn_node_elementwise_op(op);
        // This class and the recurrent ones below are constructed without the op, since each of
        // them stands in the table for a single operation type.
        case node_class::reshape: return new (std::nothrow) ozm_nn_node_reshape();
        case node_class::activation: return new (std::nothrow) ozm_nn_node_activation(op);
        case node_class::one_aux: return new (std::nothrow) ozm_nn_node_one_aux(op);
        case node_class::rnn: return new (std::nothrow) ozm_nn_node_rnn();
        case node_class::gru: return new (std::nothrow) ozm_nn_node_gru();
        case node_class::lstm: return new (std::nothrow) ozm_nn_node_lstm();
        case node_class::uniseq_lstm: return new (std::nothrow) ozm_nn_node_uniseq_lstm();
        case node_class::generic: return new (std::nothrow) ozm_nn_node_generic(op);
        case node_class::generic_3_1: return new (std::nothrow) ozm_nn_node_generic(op, 3, 1);
        case node_class::generic_2_1: return new (std::nothrow) ozm_nn_node_generic(op, 2, 1);
    }
    // Reached only when cls matches none of the cases. With no default in the switch, compilers
    // can warn about an enumerator that has no case.
    return nullptr;
}

}  // namespace

// The returned node belongs to the caller. create_node goes on to initialise it; someone calling
// this method directly has to call init() themselves.
ozm_nn_node* ozm_nn_factory_base::create_op_node(ozm_nn_op_type op) {
    // Must come before the table lookup, because op is used as an index without a further check.
    if (op >= OZM_NN_OP_INVALID) {
        ozm_nn_logging::error("not supported op code");
        return nullptr;
    }
    const op_node_row& row = op_node_table[op];
    ozm_nn_node_base* node = make_node(row.cls, op);
    if (node == nullptr) {
        return nullptr;
    }
    // Kinds are enabled in row order, so for OZM_NN_OP_SOFTMAX the beta property comes before the
    // working axis.
    for (ozm_nn_op_prop kind : row.kinds) {
        if (kind != none) {
            node->prop_container().enable_property(kind);
        }
    }
    // The row of this op enables the fused activation property in the loop above; here it also
    // receives its value. The table can only name properties, not give them values, which is why
    // this op has a branch of its own.
    if (op == OZM_NN_OP_PRELU) {
        node->prop_container().set_fused_activation(OZM_NN_ACTIVATION_PRELU);
    }
    return node;
}

// The op argument matters only for OZM_NN_NODE_OP; the input, output and constant nodes are made
// without looking at it.
ozm_nn_node* ozm_nn_factory_base::create_node(ozm_nn_node_type type, ozm_nn_op_type op) {
    ozm_nn_node* node = nullptr;
    switch (type) {
        case OZM_NN_NODE_INPUT: node = new (std::nothrow) ozm_nn_node_input(); break;
        case OZM_NN_NODE_OUTPUT: node = new (std::nothrow) ozm_nn_node_output(); break;
        case OZM_NN_NODE_CONSTANT_DATA: node = new (std::nothrow) ozm_nn_node_const(); break;
        case OZM_NN_NODE_OP: node = create_op_node(op); break;
        // Any other node type is refused with null, OZM_NN_NODE_VARIABLE_DATA included.
        default: return nullptr;
    }
    // Covers both a failed allocation in the cases above and an op type that create_op_node
    // refused.
    if (node == nullptr) {
        return nullptr;
    }
    // Initialisation is done once here for all four kinds of node. A node that fails it is
    // deleted, so the caller never receives one that is only partly set up.
    if (node->init() != 0) {
        delete node;
        return nullptr;
    }
    return node;
}

// Returns a graph that is initialised and named but holds no nodes; the caller owns it.
ozm_nn_graph* ozm_nn_factory_base::create_graph(const std::string& name) {
    ozm_nn_graph_base* graph = new (std::nothrow) ozm_nn_graph_base();
    if (graph == nullptr) {
        return nullptr;
    }
    // The name is set only after init() has succeeded, since || stops at the first failure. Either
    // failure deletes the graph.
    if (graph->init() != 0 || graph->set_name(name) != 0) {
        delete graph;
        return nullptr;
    }
    return graph;
}
