/*
 * Turns producer, activation, depth-to-space into producer, depth-to-space, activation. Each match
 * is first checked to be a plain chain, and the ports and tensors are looked up while the old
 * edges still exist. Then the edges are changed, and once that has worked the tensor descriptions
 * are adapted to the new order.
 */
#include "passes/ozm_nn_graph_move_activation.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern depth2space_pattern = ozm_nn_graph_pattern::ops({OZM_NN_OP_DEPTH2SPACE});

}  // namespace

ozm_nn_graph_move_activation::ozm_nn_graph_move_activation(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_MOVE_ACTIVATION)) {}

uint32_t ozm_nn_graph_move_activation::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                 bool& changed) {
    // The callback sets changed itself, since it may decline a match and still return OK.
    return visit_matches(matcher, depth2space_pattern,
                         [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_move_activation::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                          bool& changed) {
    ozm_nn_node_base* d = subgraph_op_node(sg, 0, OZM_NN_OP_DEPTH2SPACE);
    if (d == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    auto* act = static_cast<ozm_nn_node_base*>(ozm_nn_helper::get_connected_node(*d, OZM_NN_PORT_INPUT, 0));
    if (act == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (!ozm_nn_helper::is_activation_op(act->op_type())) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_port_base* act_in = act->get_port(OZM_NN_PORT_INPUT, 0);
    // The port that feeds the activation, so a producer with several outputs
    // is rejoined on the right one.
    ozm_nn_port_base* src_out = act_in != nullptr && act_in->pair_count() == 1 ? act_in->pair_port(0) : nullptr;
    ozm_nn_node_base* src = src_out != nullptr ? src_out->owner() : nullptr;
    // A second reader of the activation would receive rearranged values after the move, so such a
    // graph is declined.
    if (src == nullptr || src->children().size() != 1 || act->children().size() != 1) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_tensor* ta = ozm_nn_helper::get_tensor(*act, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* td = ozm_nn_helper::get_tensor(*d, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* ts = ozm_nn_helper::get_tensor(*src, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* d_in = d->get_port(OZM_NN_PORT_INPUT, 0);
    if (ta == nullptr || td == nullptr || ts == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }

    // The activation is taken out completely before src_out is joined to d_in, then put back
    // behind the depth-to-space.
    uint32_t st = disconnect_inputs(graph, *act, false);
    if (st == OZM_NN_STATUS_OK) {
        st = disconnect_outputs(graph, *act);
    }
    st |= graph.add_edge(*src_out, *d_in);
    st |= inject_node(graph, *act, *d);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // The activation now produces the depth-to-space output; the
    // depth-to-space carries the values before the activation, in the
    // producer's quantisation.
    ta->shape() = td->shape();
    // For example, an activation output of 1x8x8x16 that is rearranged to 1x16x16x4 now has the
    // second shape. Besides the shape only these storage fields are taken over; ta keeps its data
    // type and quantisation.
    ta->storage().kind = td->storage().kind;
    ta->storage().offset = td->storage().offset;
    ta->storage().size = td->storage().size;
    ta->storage().layout = td->storage().layout;
    // If the activation had narrowed -10..10 to 0..6, td's old range of 0..6 would not cover the
    // values it now carries, so it takes -10..10 while ta keeps 0..6.
    td->quantization() = ts->quantization();
    changed = true;
    return OZM_NN_STATUS_OK;
}
