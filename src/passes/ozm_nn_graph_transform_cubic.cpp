/*
 * Replaces a standalone activation by an operation that leaves the values as they are and carries
 * the activation in its properties. transform_subgraph picks the form from the quantisation kinds
 * of input and output and gathers the neighbouring ports; pool_form and multiply_form each build
 * their node, set the activation on it and finish with take_over. That call comes last because the
 * settings are read from the old activation and its tensors until then.
 */
#include "passes/ozm_nn_graph_transform_cubic.h"

#include <cstring>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_activation_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using util = ozm_nn_graph_activation_util;

const ozm_nn_graph_pattern standalone = ozm_nn_graph_pattern::ops(
    {OZM_NN_OP_SIGMOID, OZM_NN_OP_TANH, OZM_NN_OP_SWISH, OZM_NN_OP_HSWISH, OZM_NN_OP_LEAKYRELU});

// 1.0 in unsigned TF8 with step 1/128: the stored value 128.
constexpr uint8_t kStoredOne = 128;
constexpr float kOneStep = 1.0f / 128.0f;
// The value of the largest code, 255: 255 / 128 = 1.9921875. It has to agree with the step above.
constexpr float kMultiplierMax = 255.0f / 128.0f;

}  // namespace

ozm_nn_graph_transform_cubic::ozm_nn_graph_transform_cubic(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_CUBIC)) {}

uint32_t ozm_nn_graph_transform_cubic::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                 bool& changed) {
    return transform_matches(matcher, standalone, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph); });
}

uint32_t ozm_nn_graph_transform_cubic::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    // No particular operation is asked for here; cubic_activation does the narrowing and fills in
    // fused, and an operation it does not know is refused.
    ozm_nn_node_base* activation = subgraph_op_node(sg, 0, -1);
    ozm_nn_fused_activation fused = OZM_NN_ACTIVATION_NONE;
    if (activation == nullptr || !util::cubic_activation(activation->op_type(), fused)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* in = activation->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* out = activation->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* producer = in != nullptr ? in->pair_port(0) : nullptr;
    if (in == nullptr || in->tensor() == nullptr || out == nullptr || out->tensor() == nullptr || producer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_quant_type in_kind = in->tensor()->quantization().type;
    const ozm_nn_quant_type out_kind = out->tensor()->quantization().type;
    // A list taken before any edit, so either form can still reach the readers when it hands over
    // the output.
    const std::vector<ozm_nn_port_base*> consumers = util::consumers(*out);
    if (in_kind == OZM_NN_QUANT_TF16 && out_kind == OZM_NN_QUANT_TF16) {
        return pool_form(graph, *activation, fused, *producer, consumers);
    }
    if (in_kind == OZM_NN_QUANT_TF8 && out_kind == OZM_NN_QUANT_TF8) {
        return multiply_form(graph, *activation, fused, *producer, consumers);
    }
    return OZM_NN_STATUS_UNSUPPORTED;
}

uint32_t ozm_nn_graph_transform_cubic::pool_form(ozm_nn_graph_base& graph, ozm_nn_node_base& activation,
                                                 ozm_nn_fused_activation fused, ozm_nn_port_base& producer,
                                                 const std::vector<ozm_nn_port_base*>& consumers) {
    // The ports and tensors were checked by transform_subgraph, so nothing is tested again here.
    const ozm_nn_quant& input = activation.get_port(OZM_NN_PORT_INPUT, 0)->tensor()->quantization();
    ozm_nn_node_base* pool = util::add_replacement(factory_, graph, OZM_NN_OP_MAXPOOL, activation);
    if (pool == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    ozm_nn_prop_container& props = pool->prop_container();
    // The maximum over a single value is that value, so the pool has no effect of its own and the
    // activation alone changes the data.
    const uint32_t st = util::set_unit_pool(props, OZM_NN_ACTIVATION_NONE) | util::set_cubic(props, activation, fused, input);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    return util::take_over(*this, graph, activation, *pool, producer, consumers);
}

uint32_t ozm_nn_graph_transform_cubic::multiply_form(ozm_nn_graph_base& graph, ozm_nn_node_base& activation,
                                                     ozm_nn_fused_activation fused, ozm_nn_port_base& producer,
                                                     const std::vector<ozm_nn_port_base*>& consumers) {
    auto* constant = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP));
    if (constant == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    // The status is held back and looked at together with the allocation below.
    const uint32_t added = graph.add_node(constant);
    const ozm_nn_tensor* input = producer.tensor();
    if (input == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_quant one_step(OZM_NN_QUANT_TF8, 0.0f, kMultiplierMax, false, 0, kOneStep, false);
    // The constant has the input's full shape, so the multiplication pairs element with element
    // and needs no broadcasting. Until it is set on a port the tensor belongs to this function,
    // and the failure paths below delete it.
    ozm_nn_tensor* ones = factory_.create_tensor("", OZM_NN_DATA_UINT8, input->shape(), one_step);
    if (ones == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (added != OZM_NN_STATUS_OK ||
        ozm_nn_helper::alloc_tensor(*ones, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_BATCH}) !=
            OZM_NN_STATUS_OK) {
        delete ones;
        return OZM_NN_STATUS_FAILURE;
    }
    // Filling bytes is right only because an element is one byte wide. The whole storage is
    // filled, any padding included: a stored 200 times 128 / 128 is still 200.
    std::memset(ones->storage().data + ones->storage().offset, kStoredOne, ones->storage().size);

    ozm_nn_node_base* mul = util::add_replacement(factory_, graph, OZM_NN_OP_ELEMENTWISE_MUL, activation);
    if (mul == nullptr) {
        delete ones;
        return OZM_NN_STATUS_FAILURE;
    }
    uint32_t st = util::set_cubic(mul->prop_container(), activation, fused, input->quantization());
    ozm_nn_port_base* const_out = constant->port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* mul_one = mul->port(OZM_NN_PORT_INPUT, 1);
    // Input 0 and the output are not used here, but they are checked now, while the activation is
    // still in place and the tensor can still be deleted.
    if (const_out == nullptr || mul_one == nullptr || mul->port(OZM_NN_PORT_INPUT, 0) == nullptr ||
        mul->port(OZM_NN_PORT_OUTPUT, 0) == nullptr) {
        delete ones;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // From here on the port holds the tensor, so it is no longer deleted below.
    st |= const_out->set_tensor(ones);
    st |= graph.add_edge(*const_out, *mul_one);
    return st | util::take_over(*this, graph, activation, *mul, producer, consumers);
}
