/*
 * Builds a convolution node: the constructor makes the ports and switches on the properties the op
 * takes, and init() enters the ports into the port lists. The order of the add_fixed_port calls
 * sets the input indices: data 0, weight 1, bias 2.
 */
#include "graph/ozm_nn_node_conv2d.h"

ozm_nn_node_conv2d::ozm_nn_node_conv2d(ozm_nn_op_type op) : ozm_nn_node_base(OZM_NN_NODE_OP, op) {
    add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    add_fixed_port(OZM_NN_PORT_INPUT, "Weight");
    add_fixed_port(OZM_NN_PORT_INPUT, "Bias");
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    for (ozm_nn_op_prop kind : {OZM_NN_PROP_STRIDE, OZM_NN_PROP_PADDING, OZM_NN_PROP_FUSED_ACTIVATION,
                                OZM_NN_PROP_DILATION, OZM_NN_PROP_CUBIC_INPUT_RANGE,
                                OZM_NN_PROP_LEAKYRELU_ALPHA}) {
        props_.enable_property(kind);
    }
    props_.set_dilation({1, 1, 1, 1});
    // Group and channel multiplier exclude each other: CONV2D and DECONV start with group 1,
    // DEPTHWISE_CONV2D with multiplier 1, and other ops get neither.
    if (op == OZM_NN_OP_CONV2D || op == OZM_NN_OP_DECONV) {
        props_.enable_property(OZM_NN_PROP_GROUP);
        props_.set_group(1);
    }
    if (op == OZM_NN_OP_DEPTHWISE_CONV2D) {
        props_.enable_property(OZM_NN_PROP_CHANNEL_MULTIPLIER);
        props_.set_channel_multiplier(1);
    }
}

ozm_nn_prop_container_base& ozm_nn_node_conv2d::prop_container() { return props_; }

uint32_t ozm_nn_node_conv2d::init() { return register_fixed_ports(); }
