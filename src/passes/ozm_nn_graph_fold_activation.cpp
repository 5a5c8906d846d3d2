/*
 * Merges an activation node into the layer that feeds it. For each match, transform_subgraph picks
 * the fused kind and works out the quantisation of the activation's output. It then cuts the
 * activation out of the graph, and only after that writes the range, the combined id and the fused
 * activation. That order matters, because a cut that is refused must leave layer and tensor
 * unmodified.
 */
#include "passes/ozm_nn_graph_fold_activation.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

// 0 producer, 1 activation.
const pattern activation_pattern = pattern::ops(
    {OZM_NN_OP_RELU, OZM_NN_OP_CLAMP, OZM_NN_OP_RELUX},
    {pattern::ops({OZM_NN_OP_DECONV, OZM_NN_OP_DEPTHWISE_DECONV, OZM_NN_OP_CONV2D, OZM_NN_OP_FULLY_CONNECTED,
                   OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB,
                   OZM_NN_OP_ELEMENTWISE_MUL, OZM_NN_OP_MAXPOOL, OZM_NN_OP_AVGPOOL})});

// The fused activation each matched activation op becomes.
struct fused_row {
    ozm_nn_op_type op;
    ozm_nn_fused_activation fused;
};

// An operation missing here would leave the lookup in transform_subgraph at NONE, which is
// answered with an invalid argument, so this table and the pattern's first list have to agree.
constexpr fused_row fused_rows[] = {
    {OZM_NN_OP_RELU, OZM_NN_ACTIVATION_RELU},
    {OZM_NN_OP_RELUX, OZM_NN_ACTIVATION_RELU6},
    {OZM_NN_OP_CLAMP, OZM_NN_ACTIVATION_CLAMP},
};

}  // namespace

ozm_nn_graph_fold_activation::ozm_nn_graph_fold_activation(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_ACTIVATION)) {}

uint32_t ozm_nn_graph_fold_activation::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                 bool& changed) {
    // The changed flag goes to the helper, as transform_subgraph has no access to it.
    return transform_matches(matcher, activation_pattern, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph); });
}

uint32_t ozm_nn_graph_fold_activation::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* producer = subgraph_op_node(sg, 0, -1);
    ozm_nn_node_base* activation = subgraph_op_node(sg, 1, -1);
    if (producer == nullptr || activation == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // a is what the activation writes, r what the layer writes before activation, and i what the
    // layer reads.
    ozm_nn_tensor* a = ozm_nn_helper::get_tensor(*activation, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* r = ozm_nn_helper::get_tensor(*producer, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* i = ozm_nn_helper::get_tensor(*producer, OZM_NN_PORT_INPUT, 0);
    ozm_nn_fused_activation fused = OZM_NN_ACTIVATION_NONE;
    for (const fused_row& row : fused_rows) {
        fused = row.op == activation->op_type() ? row.fused : fused;
    }
    if (a == nullptr || r == nullptr || i == nullptr || fused == OZM_NN_ACTIVATION_NONE) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // An unset output range is taken from the layer (or a pool's input),
    // clipped below at 0 as the activation clips it. Worked out on a copy so
    // that a refused cut leaves the tensor as it was.
    ozm_nn_quant quant = a->quantization();
    uint32_t st = OZM_NN_STATUS_OK;
    if (!ozm_nn_helper::is_quant_complete(quant)) {
        const bool pool = producer->op_type() == OZM_NN_OP_AVGPOOL || producer->op_type() == OZM_NN_OP_MAXPOOL;
        // The layer's own output range comes first. A pool can fall back on its input's range,
        // since a maximum or an average lies between the smallest and largest value it is taken
        // over. With neither complete, the range stays unset and the fold still goes ahead.
        const ozm_nn_quant* from = ozm_nn_helper::is_quant_complete(r->quantization()) ? &r->quantization()
                                   : pool && ozm_nn_helper::is_quant_complete(i->quantization()) ? &i->quantization()
                                                                                                 : nullptr;
        if (from != nullptr) {
            // A source range of -6 to 6, for example, is requantised as 0 to 6, unsigned.
            quant = *from;
            st = ozm_nn_helper::re_quantization(quant, 0.0f, quant.max, false);
        }
    }
    // Read now, because the node no longer exists after the cut.
    const uint32_t id = activation->id();
    // The activation is deleted here; the layer's output port now holds a.
    const uint32_t cut = disconnect_nodes(graph, *activation, *activation);
    if (cut != OZM_NN_STATUS_OK) {
        return cut;
    }
    a->quantization() = quant;
    producer->append_combined_id(id);
    // A requantisation error kept in st is reported only here, after the fold has been carried
    // out.
    return st | producer->prop_container().set_fused_activation(fused);
}
