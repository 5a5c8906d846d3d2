/*
 * Turns each batch normalisation node into a 1x1 depthwise convolution: scaling a channel and
 * adding a shift is the same as convolving it with one weight and a bias. For each match a
 * convolution node is created and added to the graph, takes over the old node's edges, and then
 * has its scale tensor reworked into weights. The first check needs the old node, while the weight
 * step reads everything through the new one, because the old node is deleted in between.
 */
#include "passes/ozm_nn_graph_transform_batchnorm.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_base.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_channel_multiplier.h"

namespace {

const ozm_nn_graph_pattern batchnorms = ozm_nn_graph_pattern::ops({OZM_NN_OP_BATCHNORM});

// These positions serve both nodes: replace_node keeps the input order, so the scale arrives on
// the convolution's weights input and the shift on input 2.
constexpr int kScalePort = 1;
constexpr int kShiftPort = 2;

ozm_nn_tensor* input_tensor(const ozm_nn_node_base& node, int index) {
    const ozm_nn_port_base* p = node.get_port(OZM_NN_PORT_INPUT, index);
    return p != nullptr ? p->tensor() : nullptr;
}

// Whether a per-channel vector is laid out along the depth, [1, 1, 1, C].
bool along_depth(const ozm_nn_tensor& t) {
    const ozm_nn_tensor_shape& s = t.shape();
    // A [1, 1, 1, 32] tensor qualifies. [32, 1, 1, 1] already has its channels in front, and with
    // a depth of 1 a swap would change nothing.
    return s.size() == 4 && s[OZM_NN_DIM_BATCH] == 1 && s[OZM_NN_DIM_HEIGHT] == 1 && s[OZM_NN_DIM_WIDTH] == 1 &&
           s[OZM_NN_DIM_DEPTH] > 1;
}

}  // namespace

ozm_nn_graph_transform_batchnorm::ozm_nn_graph_transform_batchnorm(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_BATCHNORM)) {}

uint32_t ozm_nn_graph_transform_batchnorm::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                     bool& changed) {
    return transform_matches(matcher, batchnorms, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph); });
}

ozm_nn_node_base* ozm_nn_graph_transform_batchnorm::create_depthconv_from_bn(ozm_nn_node_base& bn,
                                                                            ozm_nn_graph_base& graph) {
    auto* dw = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_DEPTHWISE_CONV2D));
    if (dw == nullptr) {
        return nullptr;
    }
    // The node has to be in the graph before replace_node can connect it.
    if (graph.add_node(dw) != OZM_NN_STATUS_OK) {
        return nullptr;
    }
    ozm_nn_padding padding;
    padding.type = OZM_NN_PADDING_CUSTOM;
    // Zero padding with stride and dilation of 1 makes a 1x1 kernel keep the height and width of
    // its input.
    padding.custom.pads = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    ozm_nn_prop_container& props = dw->prop_container();
    // The new node takes the old one's id while both exist; edge lookups also compare node
    // addresses, so the two are not confused.
    const uint32_t st = dw->set_id(bn.id()) | dw->set_name(bn.name()) | props.set_stride({1, 1, 1, 1}) |
                        props.set_padding(padding) | props.set_dilation({1, 1, 1, 1});
    return st == OZM_NN_STATUS_OK ? dw : nullptr;
}

uint32_t ozm_nn_graph_transform_batchnorm::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* bn = subgraph_op_node(sg, 0, OZM_NN_OP_BATCHNORM);
    // Data, scale and shift must be there before a node is created, so a bad match leaves the
    // graph unchanged.
    if (bn == nullptr || bn->port_count(OZM_NN_PORT_INPUT) < 3 || input_tensor(*bn, kScalePort) == nullptr ||
        input_tensor(*bn, kShiftPort) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_node_base* dw = create_depthconv_from_bn(*bn, graph);
    if (dw == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t st = replace_node(graph, *bn, *dw) | remove_node(graph, bn);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    ozm_nn_port_base* weights_port = dw->get_port(OZM_NN_PORT_INPUT, kScalePort);
    ozm_nn_tensor* scale = weights_port != nullptr ? weights_port->tensor() : nullptr;
    if (scale == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor* weights = scale;
    // Only float scales are copied. Any other type is used as it is, and the shape change below
    // then applies to the constant's own tensor.
    if (scale->data_type() == OZM_NN_DATA_FLOAT32) {
        weights = ozm_nn_helper::copy_tensor(*scale, OZM_NN_DATA_UINT8);
        if (weights == nullptr) {
            return OZM_NN_STATUS_FAILURE;
        }
        // The copy stands for the constant: validation wants its id.
        auto* numbered = static_cast<ozm_nn_tensor_base*>(weights);
        numbered->set_id(scale->id());
        numbered->set_flag(scale->flag());
    }
    // One weight per channel along the depthwise weights' channel
    // dimension; the data does not move.
    if (along_depth(*weights)) {
        // Only one dimension is larger than 1, so the values lie in the same order before and
        // after the swap.
        st = ozm_nn_graph_transform_channel_multiplier::swap_batch_and_depth(*weights);
    }
    if (weights != scale) {
        // The copy is attached only if the swap worked, and replace_tensor gives it to the
        // constant's output port as well, so both ends of the edge agree.
        st |= st == OZM_NN_STATUS_OK ? replace_tensor(weights_port, weights) : OZM_NN_STATUS_OK;
        if (st != OZM_NN_STATUS_OK) {
            // The copy still belongs to this function here: replace_tensor fails only before it
            // assigns anything, so no port points to it.
            delete weights;
        }
    }
    return st;
}
