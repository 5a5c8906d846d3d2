// Builds a small network by hand, input -> convolution (constant weights and
// bias) -> relu -> output, from quantised tensors and real node classes, and
// prints the node dumps.
#include <iostream>
#include <memory>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node_activation.h"
#include "graph/ozm_nn_node_const.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_input.h"
#include "graph/ozm_nn_node_output.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_helper.h"

namespace {

const ozm_nn_tensor_layout kPlain = {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT,
                                     OZM_NN_DIM_BATCH};

ozm_nn_tensor* make_tensor(const char* name, ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                           const ozm_nn_quant& q, bool with_data) {
    ozm_nn_tensor* t = ozm_nn_factory::get().create_tensor(name, type, shape, q);
    if (t != nullptr && with_data && ozm_nn_helper::alloc_tensor(*t, kPlain) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

// The edge from output port `out_index` of `from` to input port `in_index`
// of `to`: the input holds the producer's tensor and both list each other.
bool connect(ozm_nn_node_base& from, int out_index, ozm_nn_node_base& to, int in_index) {
    ozm_nn_port_base* out = from.port(OZM_NN_PORT_OUTPUT, out_index);
    ozm_nn_port_base* in = to.port(OZM_NN_PORT_INPUT, in_index);
    if (out == nullptr || in == nullptr || out->tensor() == nullptr ||
        in->set_tensor(out->tensor()) != 0) {
        return false;
    }
    out->add_pair_port(in);
    in->add_pair_port(out);
    from.add_child(&to);
    to.add_parent(&from);
    return true;
}

}  // namespace

int main() {
    ozm_nn_node_input input;
    ozm_nn_node_const weights;
    ozm_nn_node_const bias;
    ozm_nn_node_conv2d conv(OZM_NN_OP_CONV2D);
    ozm_nn_node_activation relu(OZM_NN_OP_RELU);
    ozm_nn_node_output output;
    struct named {
        ozm_nn_node_base* node;
        const char* name;
        uint32_t id;
    };
    const std::vector<named> nodes = {{&input, "input", 1}, {&weights, "weights", 2}, {&bias, "bias", 3},
                                      {&conv, "conv", 4},   {&relu, "relu", 5},       {&output, "output", 6}};
    for (const named& n : nodes) {
        if (n.node->init() != 0) {
            std::cerr << "wyx_run: node " << n.name << " did not initialise\n";
            return 1;
        }
        n.node->set_name(n.name);
        n.node->set_id(n.id);
    }

    const ozm_nn_quant activation(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false);
    struct produced {
        ozm_nn_node_base* node;
        ozm_nn_tensor* tensor;
    };
    const std::vector<produced> tensors = {
        {&input, make_tensor("input", OZM_NN_DATA_UINT8, {1, 8, 8, 3}, activation, false)},
        {&weights, make_tensor("weights", OZM_NN_DATA_UINT8, {16, 3, 3, 3},
                               ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false), true)},
        {&bias, make_tensor("bias", OZM_NN_DATA_INT32, {1, 1, 1, 16},
                            ozm_nn_quant(OZM_NN_QUANT_TF32, -2048.0f, 2048.0f, true, false), true)},
        {&conv, make_tensor("conv", OZM_NN_DATA_UINT8, {1, 4, 4, 16},
                            ozm_nn_quant(OZM_NN_QUANT_TF8, -6.0f, 6.0f, false, false), false)},
        {&relu, make_tensor("relu", OZM_NN_DATA_UINT8, {1, 4, 4, 16},
                            ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 6.0f, false, false), false)},
    };
    for (const produced& p : tensors) {
        if (p.tensor == nullptr || p.node->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(p.tensor) != 0) {
            std::cerr << "wyx_run: could not build the tensor of " << p.node->name() << "\n";
            return 1;
        }
    }

    ozm_nn_prop_container_base& props = conv.prop_container();
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    if (props.set_stride({1, 2, 2, 1}) != 0 || props.set_padding(same) != 0 ||
        props.set_fused_activation(OZM_NN_ACTIVATION_NONE) != 0) {
        std::cerr << "wyx_run: could not set the convolution's parameters\n";
        return 1;
    }

    if (!connect(input, 0, conv, 0) || !connect(weights, 0, conv, 1) || !connect(bias, 0, conv, 2) ||
        !connect(conv, 0, relu, 0) || !connect(relu, 0, output, 0)) {
        std::cerr << "wyx_run: could not connect the nodes\n";
        return 1;
    }

    for (const named& n : nodes) {
        n.node->dump(std::cout);
    }

    // The precision the compiler can move the network to: weights with their
    // values, activations in their description.
    for (const named& n : nodes) {
        if (n.node->convert(OZM_NN_CONVERT_W8A8_TO_W16A16) != 0) {
            std::cerr << "wyx_run: conversion of " << n.name << " failed\n";
            return 1;
        }
    }
    std::cout << "After conversion to 16 bits:" << std::endl;
    conv.dump(std::cout);
    return 0;
}
