/*
 * Builds a node with data at input 0 and the second operand at input 1, the order of the
 * add_fixed_port calls. The constructor enables no property; that is left to enable_property().
 */
#include "graph/ozm_nn_node_one_aux.h"

ozm_nn_node_one_aux::ozm_nn_node_one_aux(ozm_nn_op_type op) : ozm_nn_node_base(OZM_NN_NODE_OP, op) {
    add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    add_fixed_port(OZM_NN_PORT_INPUT, "aux");
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
}

ozm_nn_prop_container_base& ozm_nn_node_one_aux::prop_container() { return props_; }

uint32_t ozm_nn_node_one_aux::init() { return register_fixed_ports(); }

void ozm_nn_node_one_aux::enable_property(ozm_nn_op_prop kind) { props_.enable_property(kind); }
