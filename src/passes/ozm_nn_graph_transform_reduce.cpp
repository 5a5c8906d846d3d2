#include "passes/ozm_nn_graph_transform_reduce.h"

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

const ozm_nn_graph_pattern reduces = ozm_nn_graph_pattern::ops({OZM_NN_OP_REDUCE});

}  // namespace

ozm_nn_graph_transform_reduce::ozm_nn_graph_transform_reduce(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_REDUCE)) {}

uint32_t ozm_nn_graph_transform_reduce::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                  bool& changed) {
    return transform_matches(matcher, reduces, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph); });
}

uint32_t ozm_nn_graph_transform_reduce::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* reduce = subgraph_op_node(sg, 0, OZM_NN_OP_REDUCE);
    if (reduce == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_multi_axis axes = reduce->prop_container().multi_axis();
    const ozm_nn_reduce_type kind = reduce->prop_container().reduce_type();
    const ozm_nn_port_base* in = reduce->get_port(OZM_NN_PORT_INPUT, 0);
    const ozm_nn_port_base* out = reduce->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || in->tensor() == nullptr || in->tensor()->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor_shape& shape = in->tensor()->shape();
    if (axes.empty()) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_dims_info window = {1, 1, 1, 1};
    for (int32_t axis : axes) {
        if (axis != OZM_NN_DIM_HEIGHT && axis != OZM_NN_DIM_WIDTH) {
            return OZM_NN_STATUS_OK;
        }
        window[static_cast<size_t>(axis)] = shape[static_cast<size_t>(axis)];
    }
    if (out == nullptr || out->tensor() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_op_type op = kind == OZM_NN_REDUCE_MEAN ? OZM_NN_OP_AVGPOOL
                              : kind == OZM_NN_REDUCE_MAX ? OZM_NN_OP_MAXPOOL
                                                          : OZM_NN_OP_INVALID;
    auto* pool =
        op != OZM_NN_OP_INVALID ? static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, op)) : nullptr;
    if (pool == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    uint32_t st = graph.add_node(pool);
    ozm_nn_prop_container& props = pool->prop_container();
    if (op == OZM_NN_OP_AVGPOOL) {
        props.set_include_padding(false);
    }
    ozm_nn_padding valid;
    valid.type = OZM_NN_PADDING_VALID;
    props.set_pooling(window);
    props.set_stride({1, 1, 1, 1});
    props.set_padding(valid);
    props.set_fused_activation(OZM_NN_ACTIVATION_NONE);
    st |= replace_node(graph, *reduce, *pool);
    pool->set_id(reduce->id());
    pool->set_name(reduce->name());
    return st | remove_node(graph, reduce);
}
