#include "passes/ozm_nn_graph_fold_dequant_to_output.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_fold_quant_to_input.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

// 0 dequantize, 1 graph output.
const pattern dequantized_output =
    pattern::node(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP, {pattern::ops({OZM_NN_OP_DEQUANTIZE})});

constexpr uint32_t kDequantizeFolded = 2;

}  // namespace

ozm_nn_graph_fold_dequant_to_output::ozm_nn_graph_fold_dequant_to_output(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_DEQUANT_TO_OUTPUT)) {}

uint32_t ozm_nn_graph_fold_dequant_to_output::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                        bool& changed) {
    return visit_matches(matcher, dequantized_output,
                         [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_fold_dequant_to_output::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                                 bool& changed) {
    ozm_nn_node_base* dequantize = sg.size() == 2 ? subgraph_op_node(sg, 0, OZM_NN_OP_DEQUANTIZE) : nullptr;
    ozm_nn_node_base* output = sg.size() == 2 ? subgraph_op_node(sg, 1, OZM_NN_OP_NOP) : nullptr;
    if (dequantize == nullptr || output == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor* t_in = ozm_nn_helper::get_tensor(*dequantize, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* t_out = ozm_nn_helper::get_tensor(*dequantize, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_port_base* in = dequantize->get_port(OZM_NN_PORT_INPUT, 0);
    const ozm_nn_port_base* peer = in != nullptr && in->pair_count() > 0 ? in->pair_port(0) : nullptr;
    if (t_in == nullptr || t_out == nullptr || peer == nullptr || peer->owner() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (peer->owner()->type() == OZM_NN_NODE_INPUT) {
        return OZM_NN_STATUS_OK;
    }
    uint32_t st = ozm_nn_graph_fold_quant_to_input::absorb(*output, *dequantize, kDequantizeFolded, *t_out, *t_in);
    st |= bypass_node(graph, *dequantize);
    st |= remove_node(graph, dequantize);
    changed = true;
    return st;
}
