#include "passes/ozm_nn_graph_fold_conv.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

// 0 conv, 1 quantize, 2 constant, 3 bias-add, 4 requantize, 5 ReLU.
const pattern chain = pattern::ops(
    {OZM_NN_OP_RELU},
    {pattern::ops({OZM_NN_OP_REQUANTIZE},
                  {pattern::ops({OZM_NN_OP_BIAS_ADD}, {pattern::ops({OZM_NN_OP_QUANTIZE}, {pattern::ops({OZM_NN_OP_CONV2D})}),
                                                       pattern::constant()})})});

}  // namespace

ozm_nn_graph_fold_conv::ozm_nn_graph_fold_conv(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_CONV)) {}

uint32_t ozm_nn_graph_fold_conv::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) {
    return visit_matches(matcher, chain, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_fold_conv::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed) {
    ozm_nn_node_base* conv = subgraph_op_node(sg, 0, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* bias_add = subgraph_op_node(sg, 3, OZM_NN_OP_BIAS_ADD);
    ozm_nn_node_base* requantize = subgraph_op_node(sg, 4, OZM_NN_OP_REQUANTIZE);
    ozm_nn_node_base* relu = subgraph_op_node(sg, 5, OZM_NN_OP_RELU);
    if (conv == nullptr || bias_add == nullptr || requantize == nullptr || relu == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* relu_out = relu->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* tensor = relu_out != nullptr ? relu_out->tensor() : nullptr;
    if (tensor == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The requantisation is worked out before any edit, so a refused one
    // leaves the graph as it was.
    ozm_nn_quant quant = tensor->quantization();
    uint32_t st = OZM_NN_STATUS_OK;
    if (!ozm_nn_helper::is_quant_complete(quant)) {
        st = ozm_nn_helper::re_quantization(quant, 0.0f, requantize->prop_container().quantization().max, false);
    }
    ozm_nn_port_base* conv_in = conv->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* conv_bias = conv->get_port(OZM_NN_PORT_INPUT, 2);
    ozm_nn_port_base* conv_out = conv->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* constant_in = bias_add->get_port(OZM_NN_PORT_INPUT, 1);
    ozm_nn_port_base* constant_out = constant_in != nullptr ? constant_in->pair_port(0) : nullptr;
    if (conv_in == nullptr || conv_in->pair_port(0) == nullptr || conv_bias == nullptr || conv_out == nullptr ||
        constant_out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // A second producer on the bias port would leave the convolution with
    // two biases and no defined meaning.
    if (conv_bias->pair_count() != 0) {
        return OZM_NN_STATUS_OK;
    }

    tensor->quantization() = quant;
    std::vector<ozm_nn_port_base*> consumers;
    for (uint32_t i = 0; i < relu_out->pair_count(); ++i) {
        consumers.push_back(relu_out->pair_port(static_cast<int>(i)));
    }
    conv->prop_container().set_fused_activation(OZM_NN_ACTIVATION_RELU);
    conv_out->set_tensor(tensor);
    conv_bias->set_name(constant_in->name());
    st = graph.add_edge(*constant_out, *conv_bias);
    for (ozm_nn_port_base* c : consumers) {
        st |= c != nullptr ? graph.add_edge(*conv_out, *c) : OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    for (ozm_nn_node_base* node : sg) {
        if (node == conv || node->type() == OZM_NN_NODE_CONSTANT_DATA) {
            continue;
        }
        conv->append_combined_id(node->id());
        st = remove_node(graph, node);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    changed = true;
    return OZM_NN_STATUS_OK;
}
