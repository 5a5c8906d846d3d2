#include <cmath>
#include <vector>

#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"

namespace {

ozm_nn_data_type signed_type_of(ozm_nn_quant_type kind, bool is_signed) {
    switch (kind) {
    case OZM_NN_QUANT_TF8:
        return is_signed ? OZM_NN_DATA_INT8 : OZM_NN_DATA_UINT8;
    case OZM_NN_QUANT_TF16:
        return is_signed ? OZM_NN_DATA_INT16 : OZM_NN_DATA_UINT16;
    default:
        return is_signed ? OZM_NN_DATA_INT32 : OZM_NN_DATA_UINT32;
    }
}

uint32_t update_node(ozm_nn_node& node, bool is_signed) {
    ozm_nn_port_base* port = node.port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* tensor = port != nullptr ? port->tensor() : nullptr;
    if (tensor == nullptr) {
        return 5;
    }
    ozm_nn_quant& q = tensor->quantization();
    if (!q.is_tf_quant() || q.is_signed == is_signed) {
        return 0;
    }
    q.is_signed = is_signed;
    if (std::isfinite(q.min) && std::isfinite(q.max)) {
        ozm_nn_helper::re_quantization(q, q.min, q.max, false);
    } else {
        ozm_nn_quant::kind_range(q.type, is_signed, q.qmin, q.qmax);
    }
    tensor->set_data_type(signed_type_of(q.type, is_signed));
    return 0;
}

}  // namespace

uint32_t ozm_nn_helper::update_graph_signedness(ozm_nn_graph& graph, uint32_t is_signed) {
    auto* base = dynamic_cast<ozm_nn_graph_base*>(&graph);
    if (base == nullptr) {
        return 5;
    }
    std::vector<ozm_nn_node*> nodes;
    graph.get_input_nodes(nodes);
    for (uint32_t op = 0; op < ozm_nn_graph_base::op_list_count; ++op) {
        graph.get_op_nodes(nodes, static_cast<ozm_nn_op_type>(op));
    }
    base->get_constant_nodes(nodes);
    for (ozm_nn_node* node : nodes) {
        if (node == nullptr) {
            continue;
        }
        const uint32_t status = update_node(*node, is_signed != 0);
        if (status != 0) {
            return status;
        }
    }
    return 0;
}
