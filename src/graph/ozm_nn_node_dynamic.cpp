/*
 * Grows a node's ports in port() instead of fixing them in the constructor, so init() has nothing
 * to register.
 */
#include "graph/ozm_nn_node_dynamic.h"

ozm_nn_node_dynamic::ozm_nn_node_dynamic(ozm_nn_op_type op) : ozm_nn_node_base(OZM_NN_NODE_OP, op) {}

ozm_nn_port_base* ozm_nn_node_dynamic::port(ozm_nn_port_type type, int index) {
    if ((type == OZM_NN_PORT_INPUT || type == OZM_NN_PORT_OUTPUT) && index >= 0 &&
        index < kMaxPorts) {
        std::vector<ozm_nn_port_base*>& ports = port_list(type);
        if (static_cast<size_t>(index) >= ports.size()) {
            std::vector<ozm_nn_port_base*>& grown =
                type == OZM_NN_PORT_INPUT ? grown_inputs_ : grown_outputs_;
            // create_ports appends to grown, so before marks where the new ports start. With 2
            // ports and index 4 it makes 4 - 2 + 1 = 3, and just those 3 are copied into the port
            // list.
            const size_t before = grown.size();
            create_ports(grown, type, index - static_cast<int>(ports.size()) + 1);
            ports.insert(ports.end(), grown.begin() + static_cast<long>(before), grown.end());
        }
    }
    return get_port(type, index);
}

ozm_nn_prop_container_base& ozm_nn_node_dynamic::prop_container() { return props_; }

uint32_t ozm_nn_node_dynamic::init() { return 0; }

void ozm_nn_node_dynamic::enable_property(ozm_nn_op_prop kind) { props_.enable_property(kind); }
