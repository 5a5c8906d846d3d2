/*
 * Rewrites the graph by pattern matching so that a producer writes directly into the tensor its
 * removed successor used to write. The transform runs each pattern in turn and passes every match
 * to a dispatcher, which picks a handler by the first matched operation. Handlers share one
 * sequence: swap the tensor at the input port, bypass the node, then remove it. The requantising
 * handlers first call a range check that may put a pool in front of that port, and they rely on
 * the port still being the place to swap afterwards.
 */
#include "passes/ozm_nn_graph_reduce_generic.h"

#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"

namespace {

using pattern = ozm_nn_graph_pattern;

// Matched one after the other, each after the rewrites of the one before:
// [0] dequantize, [1] quantize; then [0] the NOP or requantize.
const std::vector<pattern> patterns = {
    pattern::ops({OZM_NN_OP_QUANTIZE}, {pattern::ops({OZM_NN_OP_DEQUANTIZE})}),
    pattern::ops({OZM_NN_OP_NOP, OZM_NN_OP_REQUANTIZE}),
};

// Whether a producer with this fused activation clips its output, by
// activation value.
constexpr bool clipping_activation[] = {
    false,  // NONE
    false,  // RELU
    true,   // RELU1
    true,   // RELU6
    false,  // TANH
    false,  // SIGMOID
    true,   // PRELU
    true,   // CLAMP
    false,  // SWISH
    false,  // HSWISH
    false,  // LEAKYRELU
};
// The fused activation value indexes this table directly, so an enumerator inserted before the
// last one without a matching row stops the build instead of shifting the answers.
static_assert(sizeof clipping_activation / sizeof clipping_activation[0] == OZM_NN_ACTIVATION_LEAKYRELU + 1,
              "one row per fused activation");

}  // namespace

ozm_nn_graph_reduce_generic::ozm_nn_graph_reduce_generic(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_REDUCE_GENERIC)) {}

uint32_t ozm_nn_graph_reduce_generic::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                bool& changed) {
    for (const pattern& p : patterns) {
        // A failure under the first pattern returns before the second is tried; rewrites already
        // made remain in the graph.
        const uint32_t st =
            visit_matches(matcher, p, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_reduce_generic::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                         bool& changed) {
    const ozm_nn_node_base* first = subgraph_op_node(sg, 0, -1);
    // An empty match yields a null node, mapped to the invalid type so that it ends in the default
    // case.
    switch (first != nullptr ? first->op_type() : OZM_NN_OP_INVALID) {
        case OZM_NN_OP_DEQUANTIZE: return transform_dequantize_quantize(sg, graph, changed);
        case OZM_NN_OP_REQUANTIZE: return transform_requantize(sg, graph, changed);
        case OZM_NN_OP_NOP: return transform_nop(sg, graph, changed);
        default: return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
}

uint32_t ozm_nn_graph_reduce_generic::transform_nop(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed) {
    ozm_nn_node_base* nop = subgraph_op_node(sg, 0, OZM_NN_OP_NOP);
    if (nop == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The producer and everything it feeds share the NOP's output tensor.
    uint32_t st = replace_tensor(nop, OZM_NN_PORT_INPUT, 0, ozm_nn_helper::get_tensor(*nop, OZM_NN_PORT_OUTPUT, 0));
    // The bypass has to come before the removal, because it needs the node's edges to join the
    // producer to the consumers.
    st |= bypass_node(graph, *nop);
    st |= remove_node(graph, nop);
    // Only ever raises the flag, so a failed match does not hide an earlier successful one.
    changed = changed || st == OZM_NN_STATUS_OK;
    return st;
}

uint32_t ozm_nn_graph_reduce_generic::carry_range(ozm_nn_graph_base& graph, ozm_nn_port_base* in,
                                                  ozm_nn_tensor* out) {
    ozm_nn_port_base* peer = in != nullptr && in->pair_count() > 0 ? in->pair_port(0) : nullptr;
    ozm_nn_node_base* producer = peer != nullptr ? peer->owner() : nullptr;
    // A null port gives a null producer, and the short-circuit then returns before the port is
    // dereferenced.
    if (producer == nullptr || in->tensor() == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Equal ranges never need a pool, whatever the producer is. With different ranges, a
    // convolution with fused RELU6 gets one, while the same convolution with fused RELU takes the
    // new range itself.
    if (!ozm_nn_helper::is_same_range(in->tensor()->quantization(), out->quantization()) &&
        require_transform_requantize_to_maxpool(*producer)) {
        return ozm_nn_graph_transform_helper(factory_).insert_1x1_maxpool(graph, *in);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_reduce_generic::transform_requantize(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                           bool& changed) {
    ozm_nn_node_base* requantize = subgraph_op_node(sg, 0, OZM_NN_OP_REQUANTIZE);
    if (requantize == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* in = requantize->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = ozm_nn_helper::get_tensor(*requantize, OZM_NN_PORT_OUTPUT, 0);
    // Runs before any other rewrite, so a missing producer or tensor is reported with the node
    // still in place. If a pool was inserted, the swap below acts on the pool's output rather than
    // on the producer's.
    uint32_t st = carry_range(graph, in, out);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // The producer, or the pool, writes the requantised tensor itself.
    st = replace_tensor(in, out);
    st |= bypass_node(graph, *requantize);
    st |= remove_node(graph, requantize);
    changed = changed || st == OZM_NN_STATUS_OK;
    return st;
}

uint32_t ozm_nn_graph_reduce_generic::transform_dequantize_quantize(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                                    bool& changed) {
    ozm_nn_node_base* dequantize = subgraph_op_node(sg, 0, OZM_NN_OP_DEQUANTIZE);
    // The quantize is the last entry of the match. The test for an empty match keeps the index
    // from becoming -1.
    ozm_nn_node_base* quantize = sg.empty() ? nullptr : subgraph_op_node(sg, static_cast<int>(sg.size()) - 1,
                                                                         OZM_NN_OP_QUANTIZE);
    // One producer and one output are required because the pair is replaced by a single direct
    // connection.
    if (dequantize == nullptr || quantize == nullptr || dequantize->port_count(OZM_NN_PORT_INPUT) != 1 ||
        dequantize->parents().size() != 1 || quantize->port_count(OZM_NN_PORT_OUTPUT) != 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* in = dequantize->get_port(OZM_NN_PORT_INPUT, 0);
    // Taking the output of the quantize, not of the dequantize, lets the producer write the final
    // codes directly and drops the tensor between the two nodes.
    ozm_nn_tensor* out = ozm_nn_helper::get_tensor(*quantize, OZM_NN_PORT_OUTPUT, 0);
    uint32_t st = carry_range(graph, in, out);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    st = replace_tensor(in, out);
    st |= bypass_node(graph, *dequantize);
    st |= bypass_node(graph, *quantize);
    st |= remove_node(graph, dequantize);
    st |= remove_node(graph, quantize);
    changed = changed || st == OZM_NN_STATUS_OK;
    return st;
}

bool ozm_nn_graph_reduce_generic::require_transform_requantize_to_maxpool(ozm_nn_node_base& producer) {
    const ozm_nn_prop_container& props = producer.prop_container();
    // When the producer supports the property, it decides alone and the tests below are not
    // reached.
    if (props.is_supported(OZM_NN_PROP_FUSED_ACTIVATION)) {
        const uint32_t fused = props.fused_activation();
        // A value beyond the table counts as clipping; testing it first also keeps the index
        // within bounds.
        return fused > OZM_NN_ACTIVATION_LEAKYRELU || clipping_activation[fused];
    }
    if (producer.type() == OZM_NN_NODE_INPUT) {
        return true;
    }
    // The node kind is tested along with the operation type, so a node that is not an operation
    // returns false here.
    const ozm_nn_op_type op = producer.op_type();
    return producer.type() == OZM_NN_NODE_OP &&
           (op == OZM_NN_OP_PRELU || op == OZM_NN_OP_CLAMP || op == OZM_NN_OP_RELUX);
}
