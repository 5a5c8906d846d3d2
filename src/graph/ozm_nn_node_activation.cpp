#include "graph/ozm_nn_node_activation.h"

ozm_nn_node_activation::ozm_nn_node_activation(ozm_nn_op_type op)
    : ozm_nn_node_base(OZM_NN_NODE_OP, op) {
    add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    if (op == OZM_NN_OP_LEAKYRELU) {
        props_.enable_property(OZM_NN_PROP_LEAKYRELU_ALPHA);
    }
}

ozm_nn_prop_container_base& ozm_nn_node_activation::prop_container() { return props_; }

uint32_t ozm_nn_node_activation::init() { return register_fixed_ports(); }

void ozm_nn_node_activation::enable_property(ozm_nn_op_prop kind) { props_.enable_property(kind); }
