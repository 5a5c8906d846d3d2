/*
 * Sets up a constant node's single output port, which init() enters into the port lists.
 */
#include "graph/ozm_nn_node_const.h"

ozm_nn_node_const::ozm_nn_node_const() : ozm_nn_node_base(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP) {
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
}

uint32_t ozm_nn_node_const::init() { return register_fixed_ports(); }
