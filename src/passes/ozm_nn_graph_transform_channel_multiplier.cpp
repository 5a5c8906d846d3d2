/*
 * Turns a matched depthwise convolution over one-channel data into an ordinary convolution node.
 * transform decides which matches qualify and leaves the others alone with an OK status;
 * transform_subgraph then builds the new node, copies the settings both kinds share and puts it in
 * the old one's place. Relabelling the weights comes last and goes through the new node's own
 * port, because the old node is gone by then. No weight data is copied: swap_batch_and_depth edits
 * the tensor's shape and layout in place.
 */
#include "passes/ozm_nn_graph_transform_channel_multiplier.h"

#include <utility>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern depthwise = ozm_nn_graph_pattern::ops({OZM_NN_OP_DEPTHWISE_CONV2D});

ozm_nn_tensor* input_tensor(ozm_nn_node_base& node, int index) {
    const ozm_nn_port_base* p = node.get_port(OZM_NN_PORT_INPUT, index);
    return p != nullptr ? p->tensor() : nullptr;
}

}  // namespace

ozm_nn_graph_transform_channel_multiplier::ozm_nn_graph_transform_channel_multiplier(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_CHANNEL_MULTIPLIER)) {}

uint32_t ozm_nn_graph_transform_channel_multiplier::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                              bool& changed) {
    return visit_matches(matcher, depthwise, [&](ozm_nn_sub_graph& sg) -> uint32_t {
        ozm_nn_node_base* dw = subgraph_op_node(sg, 0, OZM_NN_OP_DEPTHWISE_CONV2D);
        if (dw == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_tensor* data = input_tensor(*dw, 0);
        const ozm_nn_tensor* weights = input_tensor(*dw, 1);
        if (dw->port_count(OZM_NN_PORT_INPUT) < 2 || data == nullptr || weights == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_tensor_shape& ds = data->shape();
        const ozm_nn_tensor_shape& ws = weights->shape();
        // Data of [1, 16, 16, 1] with weights [1, 3, 3, 8] and multiplier 8 passes; data with 4
        // channels does not, since each channel would then have filters of its own. OK with
        // changed untouched means the match simply stays as it is.
        if (ds.size() != 4 || ws.size() != 4 || ds[OZM_NN_DIM_DEPTH] != 1 || ws[OZM_NN_DIM_BATCH] != 1 ||
            ws[OZM_NN_DIM_DEPTH] <= 1 || dw->prop_container().channel_multiplier() <= 1) {
            return OZM_NN_STATUS_OK;
        }
        const uint32_t st = transform_subgraph(sg, graph);
        changed = changed || st == OZM_NN_STATUS_OK;
        return st;
    });
}

uint32_t ozm_nn_graph_transform_channel_multiplier::swap_batch_and_depth(ozm_nn_tensor& t) {
    ozm_nn_tensor_shape& shape = t.shape();
    ozm_nn_data_layout& layout = t.storage().layout;
    // layout.size() stands for "not found", as no index can reach it.
    size_t batch = layout.size();
    size_t depth = layout.size();
    for (size_t i = 0; i < layout.size(); ++i) {
        batch = layout[i].dim == OZM_NN_DIM_BATCH ? i : batch;
        depth = layout[i].dim == OZM_NN_DIM_DEPTH ? i : depth;
    }
    if (shape.size() != 4 || (shape[OZM_NN_DIM_BATCH] != 1 && shape[OZM_NN_DIM_DEPTH] != 1) ||
        batch == layout.size() || depth == layout.size()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // [1, 3, 3, 8] becomes [8, 3, 3, 1].
    std::swap(shape[OZM_NN_DIM_BATCH], shape[OZM_NN_DIM_DEPTH]);
    // Each entry keeps its place, size and extent and takes the other
    // dimension, so the data stays where it is. Two neighbouring entries
    // then trade places when one of them has a single position: it adds
    // nothing to any address, and the dimensions keep their usual order.
    layout[batch].dim = OZM_NN_DIM_DEPTH;
    layout[depth].dim = OZM_NN_DIM_BATCH;
    const bool neighbours = batch + 1 == depth || depth + 1 == batch;
    // Innermost first, batch extent 1 then depth extent 8 is relabelled depth 1, batch 8, and the
    // swap makes it batch 8, depth 1. Entries that are apart keep their places, because moving
    // them would change the addresses of the dimensions between.
    if (neighbours && (layout[batch].extent == 1 || layout[depth].extent == 1)) {
        std::swap(layout[batch], layout[depth]);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_channel_multiplier::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* dw = subgraph_op_node(sg, 0, OZM_NN_OP_DEPTHWISE_CONV2D);
    if (dw == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    auto* conv = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_CONV2D));
    if (conv == nullptr || graph.add_node(conv) != OZM_NN_STATUS_OK) {
        return OZM_NN_STATUS_FAILURE;
    }
    // The channel multiplier is not carried over: an ordinary convolution has its output channels
    // in the first entry of its weights' shape.
    const ozm_nn_prop_container& from = dw->prop_container();
    ozm_nn_prop_container& to = conv->prop_container();
    // The setters' codes are or-ed, so one failure among them is enough to stop before the old
    // node is touched.
    const uint32_t set = conv->set_id(dw->id()) | conv->set_name(dw->name()) | to.set_stride(from.stride()) |
                         to.set_padding(from.padding()) | to.set_dilation(from.dilation()) |
                         to.set_fused_activation(from.fused_activation());
    if (set != OZM_NN_STATUS_OK) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t st = replace_node(graph, *dw, *conv) | remove_node(graph, dw);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    ozm_nn_tensor* weights = input_tensor(*conv, 1);
    if (conv->get_port(OZM_NN_PORT_INPUT, 1) == nullptr || weights == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return swap_batch_and_depth(*weights);
}
