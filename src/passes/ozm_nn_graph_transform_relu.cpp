#include "passes/ozm_nn_graph_transform_relu.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "passes/ozm_nn_graph_activation_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using util = ozm_nn_graph_activation_util;

const ozm_nn_graph_pattern relus = ozm_nn_graph_pattern::ops({OZM_NN_OP_RELU, OZM_NN_OP_CLAMP, OZM_NN_OP_RELUX});

struct relu_row {
    ozm_nn_op_type op;
    ozm_nn_fused_activation fused;
};

constexpr relu_row relu_table[] = {
    {OZM_NN_OP_RELU, OZM_NN_ACTIVATION_RELU},
    {OZM_NN_OP_CLAMP, OZM_NN_ACTIVATION_CLAMP},
    {OZM_NN_OP_RELUX, OZM_NN_ACTIVATION_RELU6},
};

}  // namespace

ozm_nn_graph_transform_relu::ozm_nn_graph_transform_relu(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_RELU)) {}

uint32_t ozm_nn_graph_transform_relu::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                bool& changed) {
    return transform_matches(matcher, relus, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph); });
}

uint32_t ozm_nn_graph_transform_relu::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* relu = subgraph_op_node(sg, 0, -1);
    const relu_row* row = nullptr;
    for (const relu_row& r : relu_table) {
        row = relu != nullptr && r.op == relu->op_type() ? &r : row;
    }
    if (row == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* out = relu->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* in = relu->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* producer = in != nullptr ? in->pair_port(0) : nullptr;
    if (out == nullptr || out->tensor() == nullptr || producer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const std::vector<ozm_nn_port_base*> consumers = util::consumers(*out);
    ozm_nn_node_base* pool = util::add_replacement(factory_, graph, OZM_NN_OP_MAXPOOL, *relu);
    if (pool == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    const uint32_t st = util::set_unit_pool(pool->prop_container(), row->fused);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    return util::take_over(*this, graph, *relu, *pool, *producer, consumers);
}
