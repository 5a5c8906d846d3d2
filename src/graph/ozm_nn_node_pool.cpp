/*
 * Builds a pooling node with one input and one output; the constructor makes the ports and enables
 * the pooling properties, and init() enters the ports into the port lists.
 */
#include "graph/ozm_nn_node_pool.h"

ozm_nn_node_pool::ozm_nn_node_pool(ozm_nn_op_type op) : ozm_nn_node_base(OZM_NN_NODE_OP, op) {
    add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    for (ozm_nn_op_prop kind : {OZM_NN_PROP_STRIDE, OZM_NN_PROP_PADDING, OZM_NN_PROP_POOLING_SIZE,
                                OZM_NN_PROP_FUSED_ACTIVATION, OZM_NN_PROP_CUBIC_INPUT_RANGE,
                                OZM_NN_PROP_LEAKYRELU_ALPHA}) {
        props_.enable_property(kind);
    }
    // Counting padded cells changes the divisor of an average, so AVGPOOL alone gets this
    // property.
    if (op == OZM_NN_OP_AVGPOOL) {
        props_.enable_property(OZM_NN_PROP_INCLUDE_PADDING);
    }
}

ozm_nn_prop_container_base& ozm_nn_node_pool::prop_container() { return props_; }

uint32_t ozm_nn_node_pool::init() { return register_fixed_ports(); }
