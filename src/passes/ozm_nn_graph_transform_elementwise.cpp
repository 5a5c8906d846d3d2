#include "passes/ozm_nn_graph_transform_elementwise.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_elementwise_op.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern elementwise =
    ozm_nn_graph_pattern::ops({OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB, OZM_NN_OP_ELEMENTWISE_MUL});

}  // namespace

ozm_nn_graph_transform_elementwise::ozm_nn_graph_transform_elementwise(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_ELEMENTWISE)) {}

uint32_t ozm_nn_graph_transform_elementwise::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                       bool& changed) {
    return visit_matches(matcher, elementwise,
                         [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_transform_elementwise::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                                bool& changed) {
    auto* n = dynamic_cast<ozm_nn_node_elementwise_op*>(subgraph_op_node(sg, 0, -1));
    if (n == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (n->port_count(OZM_NN_PORT_INPUT) < 3) {
        return OZM_NN_STATUS_OK;
    }
    const bool weighted = n->op_type() != OZM_NN_OP_ELEMENTWISE_MUL;
    for (uint32_t c = n->port_count(OZM_NN_PORT_INPUT); c >= 3; c = n->port_count(OZM_NN_PORT_INPUT)) {
        const int k = static_cast<int>(c - 1);
        ozm_nn_port_base* input = n->get_port(OZM_NN_PORT_INPUT, k);
        ozm_nn_port_base* producer = input != nullptr && input->pair_count() > 0 ? input->pair_port(0) : nullptr;
        ozm_nn_multi_scalars coefficients = n->prop_container().elementwise_coefficient();
        // Checked before the new node is made, so a refusal adds nothing.
        if (producer == nullptr || producer->owner() == nullptr ||
            (weighted && coefficients.size() <= static_cast<size_t>(k))) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_node_base* m = create_elementwise_node(graph, *n);
        if (m == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const int j = static_cast<int>(producer->owner()->get_port_index(producer, OZM_NN_PORT_OUTPUT));
        uint32_t st = OZM_NN_STATUS_OK;
        if (weighted) {
            st |= m->prop_container().set_elementwise_coefficient({1.0f, coefficients[static_cast<size_t>(k)]});
            coefficients.erase(coefficients.begin() + k);
            st |= n->prop_container().set_elementwise_coefficient(coefficients);
        }
        st |= inject_node(graph, *m, *n, m->get_port(OZM_NN_PORT_INPUT, 0), m->get_port(OZM_NN_PORT_OUTPUT, 0));
        st |= graph.remove_edge(*producer, *input);
        st |= connect_node(graph, *producer->owner(), *m, j, 1);
        st |= n->remove_input_port(k);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    changed = true;
    return OZM_NN_STATUS_OK;
}

ozm_nn_node_base* ozm_nn_graph_transform_elementwise::create_elementwise_node(ozm_nn_graph_base& graph,
                                                                            ozm_nn_node_base& node) {
    const ozm_nn_tensor* t = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    if (t == nullptr) {
        return nullptr;
    }
    auto* m = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, node.op_type()));
    if (m == nullptr) {
        return nullptr;
    }
    const uint32_t added = graph.add_node(m);
    m->port(OZM_NN_PORT_INPUT, 0);
    m->port(OZM_NN_PORT_INPUT, 1);
    ozm_nn_port_base* out = m->port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* tensor = factory_.create_tensor("elementwise_op", t->data_type(), t->shape(), t->quantization());
    if (tensor != nullptr && (added != OZM_NN_STATUS_OK || out == nullptr || out->set_tensor(tensor) != OZM_NN_STATUS_OK)) {
        delete tensor;
    }
    return m;
}
