#include "compiler/ozm_nn_compiler_kwyf.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_deconv.h"

namespace {

// What a rule does to the tensors of one direction.
enum class kwyf_action { keep, disable, enable };

struct kwyf_rule {
    kwyf_action inputs;
    kwyf_action outputs;
};

constexpr kwyf_rule kGraphInput{kwyf_action::keep, kwyf_action::disable};
constexpr kwyf_rule kGraphOutput{kwyf_action::disable, kwyf_action::keep};
constexpr kwyf_rule kCustom{kwyf_action::disable, kwyf_action::disable};
constexpr kwyf_rule kAnyOther{kwyf_action::keep, kwyf_action::enable};

// The operations with a rule of their own.
struct kwyf_op_rule {
    ozm_nn_op_type op;
    kwyf_rule rule;
};

constexpr kwyf_op_rule kOpRules[] = {
    // A deconvolution's output is compressed unless its kernel crops it;
    // handle_node asks that check.
    {OZM_NN_OP_DECONV, {kwyf_action::keep, kwyf_action::enable}},
    {OZM_NN_OP_DEPTHWISE_DECONV, {kwyf_action::keep, kwyf_action::enable}},
    {OZM_NN_OP_CONCAT, {kwyf_action::disable, kwyf_action::disable}},
    {OZM_NN_OP_ELEMENTWISE_ADD, {kwyf_action::disable, kwyf_action::enable}},
    {OZM_NN_OP_ELEMENTWISE_SUB, {kwyf_action::disable, kwyf_action::enable}},
    {OZM_NN_OP_ELEMENTWISE_MUL, {kwyf_action::disable, kwyf_action::enable}},
    {OZM_NN_OP_RESIZE_BILINEAR, {kwyf_action::keep, kwyf_action::disable}},
};

// A port fed by a constant node: its tensor is data, never an activation.
bool fed_by_constant(const ozm_nn_port_base& port) {
    if (port.pair_count() == 0) {
        return false;
    }
    const ozm_nn_port_base* peer = port.pair_port(0);
    const ozm_nn_node_base* owner = peer != nullptr ? peer->owner() : nullptr;
    return owner != nullptr && owner->type() == OZM_NN_NODE_CONSTANT_DATA;
}

}  // namespace

ozm_nn_compiler_kwyf::ozm_nn_compiler_kwyf(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "kwyf planning") {}

uint32_t ozm_nn_compiler_kwyf::compile(ozm_nn_graph_base&) {
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_KWYF) == 0 ||
        context().get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2) == 0) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_graph_traverser_base* order = context().get_graph_traverser();
    if (order == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (ozm_nn_node_base* node : *order) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const uint32_t status = handle_node(*node);
        if (status != OZM_NN_STATUS_OK) {
            ozm_nn_logging::error("handling KWYF Error: %s\n", node->name());
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_kwyf::handle_node(ozm_nn_node_base& node) {
    kwyf_rule rule;
    switch (node.type()) {
        case OZM_NN_NODE_INPUT:
            rule = kGraphInput;
            break;
        case OZM_NN_NODE_OUTPUT:
            rule = kGraphOutput;
            break;
        case OZM_NN_NODE_OP: {
            rule = context().get_custom_op_status(node.op_type()) ? kCustom : kAnyOther;
            for (const kwyf_op_rule& row : kOpRules) {
                if (row.op == node.op_type()) {
                    rule = row.rule;
                    break;
                }
            }
            if (node.op_type() == OZM_NN_OP_DECONV || node.op_type() == OZM_NN_OP_DEPTHWISE_DECONV) {
                // The check's status is not used: a node it cannot judge
                // keeps the flag's start, no cropping.
                bool crops = false;
                ozm_nn_target_deconv::is_cropping_required(node, crops);
                if (crops) {
                    rule.outputs = kwyf_action::disable;
                }
            }
            break;
        }
        default:
            return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    if (rule.inputs != kwyf_action::keep) {
        status |= config_kwyf(node, OZM_NN_PORT_INPUT, rule.inputs == kwyf_action::disable);
    }
    if (rule.outputs != kwyf_action::keep) {
        status |= config_kwyf(node, OZM_NN_PORT_OUTPUT, rule.outputs == kwyf_action::disable);
    }
    return status;
}

uint32_t ozm_nn_compiler_kwyf::config_kwyf(ozm_nn_node_base& node, ozm_nn_port_type direction, uint32_t disable) {
    const uint32_t count = node.port_count(direction);
    for (uint32_t i = 0; i < count; ++i) {
        ozm_nn_port_base* port = node.get_port(direction, static_cast<int>(i));
        if (direction == OZM_NN_PORT_INPUT && port != nullptr && fed_by_constant(*port)) {
            continue;
        }
        ozm_nn_tensor* tensor = port != nullptr ? port->tensor() : nullptr;
        if (tensor == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (disable != 0) {
            tensor->set_kwyf_status(OZM_NN_KWYF_DISABLED);
        } else if (tensor->kwyf_status() != OZM_NN_KWYF_DISABLED) {
            tensor->set_kwyf_status(OZM_NN_KWYF_ENABLED);
        }
    }
    return OZM_NN_STATUS_OK;
}
