#include "compiler/ozm_nn_compiler_shape.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "compiler/ozm_nn_graph_resize_util.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_string_table.h"
#include "graph/ozm_nn_tensor.h"
#include "runtime/wyx_log.h"

namespace {

struct shape_rule {
    ozm_nn_op_type op;
    uint32_t (*infer)(ozm_nn_node_base& node);
};

// The operations whose output shapes the compiler computes.
constexpr shape_rule kShapeRules[] = {
    {OZM_NN_OP_UNKNOWN, &ozm_nn_graph_resize_util::prop_input},
    {OZM_NN_OP_NOP, &ozm_nn_graph_resize_util::prop_input},
    {OZM_NN_OP_SOFTMAX, &ozm_nn_graph_resize_util::prop_input},
    {OZM_NN_OP_CONV2D, &ozm_nn_graph_resize_util::handle_conv},
    {OZM_NN_OP_DEPTHWISE_CONV2D, &ozm_nn_graph_resize_util::handle_conv},
    {OZM_NN_OP_AVGPOOL, &ozm_nn_graph_resize_util::handle_pooling},
    {OZM_NN_OP_MAXPOOL, &ozm_nn_graph_resize_util::handle_pooling},
    {OZM_NN_OP_CONCAT, &ozm_nn_graph_resize_util::handle_concat},
    {OZM_NN_OP_ELEMENTWISE_ADD, &ozm_nn_graph_resize_util::handle_elewise},
    {OZM_NN_OP_ELEMENTWISE_SUB, &ozm_nn_graph_resize_util::handle_elewise},
    {OZM_NN_OP_ELEMENTWISE_MUL, &ozm_nn_graph_resize_util::handle_elewise},
    {OZM_NN_OP_RESHAPE, &ozm_nn_graph_resize_util::handle_reshape},
};

bool is_unset(const ozm_nn_tensor_shape& shape) {
    return shape.size() == 4 && std::all_of(shape.begin(), shape.end(), [](int size) { return size == 0; });
}

// A declared output is kept, but a windowed layer must be able to produce
// it: its kernel is tiled against the declared sizes, so a height or width
// its window, stride and padding do not give from its input would have it
// read past the input or leave outputs it never computes. Such a layer is
// refused with 2, the layer and both shapes logged at error level, to the
// compiler's log and, since the compile driver silences that one during
// prepare, to the front end's log too. A declared shape the formulas cannot
// size (a parameter missing) is left as it was.
uint32_t check_declared(ozm_nn_node_base& node) {
    int height = 0;
    int width = 0;
    if (ozm_nn_graph_resize_util::window_extent(node, height, width) != OZM_NN_STATUS_OK) {
        return OZM_NN_STATUS_OK;
    }
    const ozm_nn_tensor_shape* out = ozm_nn_graph_resize_util::port_shape(node, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor_shape* in = ozm_nn_graph_resize_util::port_shape(node, OZM_NN_PORT_INPUT, 0);
    if (out == nullptr || in == nullptr || out->size() < 3 || in->size() < 3) {
        return OZM_NN_STATUS_OK;
    }
    if ((*out)[1] == height && (*out)[2] == width) {
        return OZM_NN_STATUS_OK;
    }
    const ozm_nn_op_type op = node.op_type();
    char text[256];
    std::snprintf(text, sizeof text,
                  "inference shape: %s node 0x%x declares an output of %dx%d (height x width); its window, stride and "
                  "padding give %dx%d from its %dx%d input",
                  ozm_op_type_table[std::min<uint32_t>(op, OZM_NN_OP_INVALID)].c_str(), node.id(), (*out)[1],
                  (*out)[2], height, width, (*in)[1], (*in)[2]);
    ozm_nn_logging::error(std::string(text));
    WYX_LOGE(nullptr, "%s", text);
    return OZM_NN_STATUS_UNSUPPORTED;
}

}  // namespace

ozm_nn_compiler_shape::ozm_nn_compiler_shape(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "inference shape") {}

uint32_t ozm_nn_compiler_shape::init() { return OZM_NN_STATUS_OK; }

uint32_t ozm_nn_compiler_shape::cleanup() { return OZM_NN_STATUS_OK; }

uint32_t ozm_nn_compiler_shape::compile(ozm_nn_graph_base& graph) {
    ozm_nn_graph_traverser_top order(graph, TRAVERSE_OP);
    const uint32_t status = order.init();
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    uint32_t result = OZM_NN_STATUS_OK;
    for (uint32_t i = 0; i < order.count(); ++i) {
        result |= process_node(order[static_cast<int>(i)]);
    }
    return result;
}

uint32_t ozm_nn_compiler_shape::process_node(ozm_nn_node_base* node) {
    if (node == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t outputs = node->port_count(OZM_NN_PORT_OUTPUT);
    bool any_unset = false;
    for (uint32_t i = 0; i < outputs; ++i) {
        ozm_nn_port_base* port = node->get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        if (port == nullptr || port->tensor() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        any_unset = any_unset || is_unset(port->tensor()->shape());
    }
    if (!any_unset) {
        return check_declared(*node);
    }
    const ozm_nn_op_type op = node->op_type();
    for (const shape_rule& rule : kShapeRules) {
        if (rule.op == op) {
            return rule.infer(*node);
        }
    }
    std::cout << "unsupported op_type: " << ozm_op_type_table[std::min<uint32_t>(op, OZM_NN_OP_INVALID)];
    return OZM_NN_STATUS_UNSUPPORTED;
}
