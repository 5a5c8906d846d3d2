#include "passes/ozm_nn_graph_activation_util.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "passes/ozm_nn_graph_transform_base.h"

namespace {

struct cubic_row {
    ozm_nn_op_type op;
    ozm_nn_fused_activation fused;
};

constexpr cubic_row cubic_table[] = {
    {OZM_NN_OP_SIGMOID, OZM_NN_ACTIVATION_SIGMOID},
    {OZM_NN_OP_TANH, OZM_NN_ACTIVATION_TANH},
    {OZM_NN_OP_SWISH, OZM_NN_ACTIVATION_SWISH},
    {OZM_NN_OP_HSWISH, OZM_NN_ACTIVATION_HSWISH},
    {OZM_NN_OP_LEAKYRELU, OZM_NN_ACTIVATION_LEAKYRELU},
};

}  // namespace

std::vector<ozm_nn_port_base*> ozm_nn_graph_activation_util::consumers(const ozm_nn_port_base& out) {
    std::vector<ozm_nn_port_base*> ports;
    for (uint32_t i = 0; i < out.pair_count(); ++i) {
        ports.push_back(out.pair_port(static_cast<int>(i)));
    }
    return ports;
}

ozm_nn_node_base* ozm_nn_graph_activation_util::add_replacement(ozm_nn_factory& factory, ozm_nn_graph_base& graph,
                                                                ozm_nn_op_type op, const ozm_nn_node_base& old) {
    auto* node = static_cast<ozm_nn_node_base*>(factory.create_node(OZM_NN_NODE_OP, op));
    if (node == nullptr) {
        return nullptr;
    }
    graph.add_node(node);
    node->set_id(old.id());
    node->set_name(old.name());
    return node;
}

uint32_t ozm_nn_graph_activation_util::set_unit_pool(ozm_nn_prop_container& props, ozm_nn_fused_activation fused) {
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    return props.set_padding(same) | props.set_stride({1, 1, 1, 1}) | props.set_pooling({1, 1, 1, 1}) |
           props.set_fused_activation(fused);
}

uint32_t ozm_nn_graph_activation_util::take_over(ozm_nn_graph_transform_base& pass, ozm_nn_graph_base& graph,
                                                 ozm_nn_node_base& old, ozm_nn_node_base& replacement,
                                                 ozm_nn_port_base& producer,
                                                 const std::vector<ozm_nn_port_base*>& consumers) {
    ozm_nn_port_base* old_out = old.get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* in = replacement.port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* out = replacement.port(OZM_NN_PORT_OUTPUT, 0);
    if (old_out == nullptr || in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    out->set_tensor(old_out->tensor());
    uint32_t st = graph.add_edge(producer, *in);
    for (ozm_nn_port_base* c : consumers) {
        st |= c != nullptr ? graph.add_edge(*out, *c) : OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return st | pass.remove_node(graph, &old);
}

bool ozm_nn_graph_activation_util::cubic_activation(ozm_nn_op_type op, ozm_nn_fused_activation& fused) {
    for (const cubic_row& row : cubic_table) {
        if (row.op == op) {
            fused = row.fused;
            return true;
        }
    }
    return false;
}

uint32_t ozm_nn_graph_activation_util::set_cubic(ozm_nn_prop_container& target, ozm_nn_node_base& activation,
                                                 ozm_nn_fused_activation fused, const ozm_nn_quant& input) {
    uint32_t st = OZM_NN_STATUS_OK;
    if (fused == OZM_NN_ACTIVATION_LEAKYRELU) {
        st |= target.set_leakyrelu_alpha(activation.prop_container().leakyrelu_alpha());
    }
    ozm_nn_float_range range;
    range.lower = input.min;
    range.upper = input.max;
    return st | target.set_fused_activation(fused) | target.set_cubic_input_range(range);
}
