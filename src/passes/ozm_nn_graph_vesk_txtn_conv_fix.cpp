#include "passes/ozm_nn_graph_vesk_txtn_conv_fix.h"

#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"
#include "targets/ozm_nn_target_conv2d.h"

namespace {

// The ops that read 16-bit input.
constexpr ozm_nn_op_type reads_16bit[] = {
    OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_AVGPOOL,         OZM_NN_OP_MAXPOOL, OZM_NN_OP_ELEMENTWISE_MUL,
    OZM_NN_OP_FULLY_CONNECTED,  OZM_NN_OP_RESIZE_BILINEAR, OZM_NN_OP_RELU,    OZM_NN_OP_CLAMP,
};

bool is_txtn_layer(const ozm_nn_node_base& node) {
    return node.type() == OZM_NN_NODE_OP &&
           (node.op_type() == OZM_NN_OP_CONV2D || node.op_type() == OZM_NN_OP_FULLY_CONNECTED);
}

}  // namespace

bool require_image_major_tensor(ozm_nn_node_base& node) {
    if (ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0) == nullptr) {
        return false;
    }
    for (ozm_nn_node_base* child : node.children()) {
        if (child != nullptr && is_txtn_layer(*child) && ozm_nn_target_conv2d::will_use_txtn_kernel(*child)) {
            return true;
        }
    }
    return false;
}

ozm_nn_graph_vesk_txtn_conv_fix::ozm_nn_graph_vesk_txtn_conv_fix(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_VESK_TXTN_CONV_FIX)) {}

uint32_t ozm_nn_graph_vesk_txtn_conv_fix::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher&, bool& changed) {
    std::vector<ozm_nn_node*> inputs;
    uint32_t st = graph.get_input_nodes(inputs);
    for (size_t i = 0; st == OZM_NN_STATUS_OK && i < inputs.size(); ++i) {
        st = transform_subgraph(static_cast<ozm_nn_node_base*>(inputs[i]), graph, changed);
    }
    return st;
}

uint32_t ozm_nn_graph_vesk_txtn_conv_fix::transform_subgraph(ozm_nn_node_base* input, ozm_nn_graph_base& graph,
                                                             bool& changed) {
    if (input == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (!require_image_major_tensor(*input)) {
        return OZM_NN_STATUS_OK;
    }
    // Every such layer, whether or not it runs on the txtn kernel itself.
    const std::vector<ozm_nn_node_base*> children(input->children().begin(), input->children().end());
    for (ozm_nn_node_base* layer : children) {
        if (!is_txtn_layer(*layer)) {
            continue;
        }
        ozm_nn_port_base* out = layer->get_port(OZM_NN_PORT_OUTPUT, 0);
        ozm_nn_tensor* t = out != nullptr ? out->tensor() : nullptr;
        if (t == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (t->data_type() != OZM_NN_DATA_UINT8 && t->data_type() != OZM_NN_DATA_INT8) {
            continue;
        }
        if (has_children_with_non_supported_16bit_op(*layer)) {
            // The pool's output copies t as it is now: 8-bit.
            const uint32_t st = ozm_nn_graph_transform_helper(factory_).insert_1x1_maxpool_after(graph, *out);
            if (st != OZM_NN_STATUS_OK) {
                return st;
            }
        }
        t->set_data_type(t->data_type() == OZM_NN_DATA_UINT8 ? OZM_NN_DATA_UINT16 : OZM_NN_DATA_INT16);
        ozm_nn_quant& q = t->quantization();
        q.type = OZM_NN_QUANT_TF16;
        ozm_nn_helper::re_quantization(q, q.min, q.max, false);
        changed = true;
    }
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_graph_vesk_txtn_conv_fix::has_children_with_non_supported_16bit_op(ozm_nn_node_base& node) {
    for (const ozm_nn_node_base* child : node.children()) {
        bool reads = false;
        for (ozm_nn_op_type op : reads_16bit) {
            reads = reads || (child->type() == OZM_NN_NODE_OP && child->op_type() == op);
        }
        if (!reads) {
            return true;
        }
    }
    return false;
}
