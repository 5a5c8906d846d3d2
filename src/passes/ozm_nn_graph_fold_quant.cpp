#include "passes/ozm_nn_graph_fold_quant.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

const pattern first_form = pattern::ops(
    {OZM_NN_OP_REQUANTIZE, OZM_NN_OP_QUANTIZE},
    {pattern::ops({OZM_NN_OP_BIAS_ADD},
                  {pattern::ops({OZM_NN_OP_QUANTIZE}, {pattern::ops({OZM_NN_OP_CONV2D, OZM_NN_OP_FULLY_CONNECTED,
                                                                     OZM_NN_OP_DEPTHWISE_CONV2D})}),
                   pattern::constant()})});

const pattern second_form = pattern::ops(
    {OZM_NN_OP_REQUANTIZE, OZM_NN_OP_QUANTIZE},
    {pattern::ops({OZM_NN_OP_BIAS_ADD},
                  {pattern::ops({OZM_NN_OP_CONV2D, OZM_NN_OP_FULLY_CONNECTED, OZM_NN_OP_DEPTHWISE_CONV2D}),
                   pattern::constant()})});

// Match layouts: first form 0 layer, 1 quantize, 2 constant, 3 bias-add,
// 4 root; second form 0 layer, 1 constant, 2 bias-add, 3 root.
constexpr int kFirstBiasAdd = 3;
constexpr int kFirstRoot = 4;
constexpr int kSecondBiasAdd = 2;
constexpr int kSecondRoot = 3;

}  // namespace

ozm_nn_graph_fold_quant::ozm_nn_graph_fold_quant(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_QUANT)) {}

uint32_t ozm_nn_graph_fold_quant::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) {
    std::vector<ozm_nn_sub_graph> matches;
    if (matcher.match(first_form, matches) != OZM_NN_STATUS_OK) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (ozm_nn_sub_graph& sg : matches) {
        if (transform_conv_q_bias_req(sg, graph) != OZM_NN_STATUS_OK) {
            break;
        }
        changed = true;
    }
    // Matched afresh, so the first walk's rewrites are seen.
    return transform_matches(matcher, second_form, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_conv_bias_req(sg, graph); });
}

uint32_t ozm_nn_graph_fold_quant::transform_conv_q_bias_req(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    return fold(sg, graph, kFirstBiasAdd, kFirstRoot);
}

uint32_t ozm_nn_graph_fold_quant::transform_conv_bias_req(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    return fold(sg, graph, kSecondBiasAdd, kSecondRoot);
}

uint32_t ozm_nn_graph_fold_quant::fold(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, int bias_add_index,
                                       int root_index) {
    ozm_nn_node_base* layer = subgraph_op_node(sg, 0, -1);
    ozm_nn_node_base* bias_add = subgraph_op_node(sg, bias_add_index, OZM_NN_OP_BIAS_ADD);
    ozm_nn_node_base* root = subgraph_op_node(sg, root_index, -1);
    if (root == nullptr || (root->op_type() != OZM_NN_OP_REQUANTIZE && root->op_type() != OZM_NN_OP_QUANTIZE)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t st = merge_into_conv2d(layer, bias_add, root, graph, root->op_type() == OZM_NN_OP_REQUANTIZE);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    return remove_nodes(std::vector<ozm_nn_node_base*>(sg.begin() + 1, sg.end()), graph, *layer);
}

uint32_t ozm_nn_graph_fold_quant::merge_into_conv2d(ozm_nn_node_base* layer, ozm_nn_node_base* bias_add,
                                                    ozm_nn_node_base* root, ozm_nn_graph_base& graph,
                                                    bool copy_quant) {
    if (layer == nullptr || bias_add == nullptr || root == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* layer_bias = layer->get_port(OZM_NN_PORT_INPUT, 2);
    ozm_nn_port_base* constant_in = bias_add->get_port(OZM_NN_PORT_INPUT, 1);
    ozm_nn_port_base* constant_out = constant_in != nullptr ? constant_in->pair_port(0) : nullptr;
    if (layer_bias == nullptr || constant_out == nullptr || layer_bias->pair_count() != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* root_out = root->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* tensor = root_out != nullptr ? root_out->tensor() : nullptr;
    ozm_nn_port_base* layer_out = layer->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (tensor == nullptr || layer_out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_quant quant = root->prop_container().quantization();
    if (copy_quant) {
        // The kernels produce the kind's full integer range.
        if (!ozm_nn_quant::kind_range(quant.type, quant.is_signed, quant.qmin, quant.qmax) &&
            quant.type != OZM_NN_QUANT_NONE) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
    }

    uint32_t st = graph.add_edge(*constant_out, *layer_bias);
    layer_bias->set_name(constant_in->name());
    if (copy_quant) {
        tensor->quantization() = quant;
    }
    std::vector<ozm_nn_port_base*> consumers;
    for (uint32_t i = 0; i < root_out->pair_count(); ++i) {
        consumers.push_back(root_out->pair_port(static_cast<int>(i)));
    }
    layer_out->set_tensor(tensor);
    for (ozm_nn_port_base* c : consumers) {
        st |= c != nullptr ? graph.add_edge(*layer_out, *c) : OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The layer still feeds the node it fed before; that edge goes when
    // remove_nodes deletes the node.
    return st;
}

uint32_t ozm_nn_graph_fold_quant::remove_nodes(const std::vector<ozm_nn_node_base*>& nodes, ozm_nn_graph_base& graph,
                                               ozm_nn_node_base& layer) {
    for (ozm_nn_node_base* node : nodes) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (node->type() == OZM_NN_NODE_CONSTANT_DATA) {
            continue;
        }
        layer.append_combined_id(node->id());
        const uint32_t st = remove_node(graph, node);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}
