/*
 * Replaces per-channel weights with a converted per-tensor tensor and a bias that is not float
 * with a float one. transform_subgraph reads data, weights and bias from input ports 0, 1 and 2,
 * derives the common quantisation, and has transformed build each replacement before
 * replace_tensor puts it in place. The weights go first, and changed is set only after the last
 * step has succeeded. values_needed_ decides whether the replacements hold data.
 */
#include "passes/ozm_nn_graph_per_channel_weights.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern layers = ozm_nn_graph_pattern::ops(
    {OZM_NN_OP_CONV2D, OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_DECONV, OZM_NN_OP_FULLY_CONNECTED});

// A copy of `from` named after it with "_transformed", of this type and
// quantisation, holding from's values when they are needed (without them
// it has no storage); null (status set) when it cannot be made or filled.
ozm_nn_tensor* transformed(ozm_nn_factory& factory, const ozm_nn_tensor& from, ozm_nn_data_type type,
                           const ozm_nn_quant& quant, bool values, uint32_t& status) {
    ozm_nn_tensor* t = factory.create_tensor(from.name() + "_transformed", type, from.shape(), quant);
    if (t == nullptr) {
        status = OZM_NN_STATUS_FAILURE;
        return nullptr;
    }
    // Name, type, shape and quantisation are set by now, which is all a caller without values
    // gets.
    if (!values) {
        status = OZM_NN_STATUS_OK;
        return t;
    }
    // Storage follows the source's layout and must exist before convert writes into it.
    status = ozm_nn_helper::alloc_tensor(*t, from.layout());
    if (status != OZM_NN_STATUS_OK) {
        delete t;
        return nullptr;
    }
    status = ozm_nn_tensor_util::convert(from, *t);
    return t;
}

}  // namespace

ozm_nn_graph_per_channel_weights::ozm_nn_graph_per_channel_weights(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_PER_CHANNEL_WEIGHTS)) {}

uint32_t ozm_nn_graph_per_channel_weights::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                     bool& changed) {
    return visit_matches(matcher, layers, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_per_channel_weights::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base&,
                                                              bool& changed) {
    ozm_nn_node_base* node = subgraph_op_node(sg, 0, -1);
    const ozm_nn_tensor* d = node != nullptr ? ozm_nn_helper::get_tensor(*node, OZM_NN_PORT_INPUT, 0) : nullptr;
    const ozm_nn_tensor* w = node != nullptr ? ozm_nn_helper::get_tensor(*node, OZM_NN_PORT_INPUT, 1) : nullptr;
    ozm_nn_tensor* b = node != nullptr ? ozm_nn_helper::get_tensor(*node, OZM_NN_PORT_INPUT, 2) : nullptr;
    // All three tensors are required, so a null bias refuses the layer even when its weights are
    // already per-tensor.
    if (d == nullptr || w == nullptr || b == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // This is a copy: w has to keep its per-channel quantisation, because convert reads the old
    // values through it later.
    ozm_nn_quant per_channel = w->quantization();
    if (!per_channel.is_per_channel_quant()) {
        return OZM_NN_STATUS_OK;
    }
    // The replacements go onto the constants' nets; a port without a
    // producer would leave a replacement held by nothing.
    if (node->get_port(OZM_NN_PORT_INPUT, 1)->pair_count() == 0 ||
        (b->data_type() != OZM_NN_DATA_FLOAT32 && node->get_port(OZM_NN_PORT_INPUT, 2)->pair_count() == 0)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_quant q;
    uint32_t st = ozm_nn_helper::channel_to_tensor_quant(per_channel, q, false);
    // The kind is tested before st, so a merge that ends without TF8 or TF16 reports UNSUPPORTED
    // rather than the helper's own status.
    if (q.type != OZM_NN_QUANT_TF8 && q.type != OZM_NN_QUANT_TF16) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    const ozm_nn_data_type type = q.type == OZM_NN_QUANT_TF8 ? OZM_NN_DATA_INT8 : OZM_NN_DATA_INT16;
    ozm_nn_tensor* weights = transformed(factory_, *w, type, q, values_needed_, st);
    if (weights == nullptr) {
        return st;
    }
    st |= replace_tensor(node, OZM_NN_PORT_INPUT, 1, weights);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // A float bias needs no rescaling and stays in place.
    if (b->data_type() == OZM_NN_DATA_FLOAT32) {
        changed = true;
        return OZM_NN_STATUS_OK;
    }
    // A per-channel bias is in units of weight scale x data scale.
    ozm_nn_quant& bias_quant = b->quantization();
    // A channel scale of 0.5 with a data scale of 0.1 gives 0.05, and a range of -64..64 becomes
    // -6.4..6.4. This edits the old bias tensor, because the conversion below reads its scales
    // from there.
    if (bias_quant.is_per_channel_quant()) {
        const float data_scale = d->quantization().scale;
        for (ozm_nn_quant_tf& entry : bias_quant.per_channel) {
            entry.scale *= data_scale;
        }
        for (auto& range : bias_quant.per_channel_range) {
            range.first *= data_scale;
            range.second *= data_scale;
        }
    }
    // b now holds the combined scales, so the float values come out in real units; a bias without
    // per-channel quantisation goes in with its scale as it is.
    ozm_nn_tensor* bias = transformed(factory_, *b, OZM_NN_DATA_FLOAT32, ozm_nn_quant(), values_needed_, st);
    if (bias == nullptr) {
        return st;
    }
    st |= replace_tensor(node, OZM_NN_PORT_INPUT, 2, bias);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    changed = true;
    return OZM_NN_STATUS_OK;
}
