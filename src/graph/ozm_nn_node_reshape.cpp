/*
 * Builds a reshape node: the constructor makes one input and one output and enables RESHAPE, and
 * init() enters the ports into the port lists.
 */
#include "graph/ozm_nn_node_reshape.h"

ozm_nn_node_reshape::ozm_nn_node_reshape() : ozm_nn_node_base(OZM_NN_NODE_OP, OZM_NN_OP_RESHAPE) {
    add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    props_.enable_property(OZM_NN_PROP_RESHAPE);
}

ozm_nn_prop_container_base& ozm_nn_node_reshape::prop_container() { return props_; }

uint32_t ozm_nn_node_reshape::init() { return register_fixed_ports(); }
