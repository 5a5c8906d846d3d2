/*
 * Gives an element-wise node one fixed output and inputs that port() makes when they are first
 * asked for. Each grown input is entered in both grown_inputs_ and the base's input_ports_, and
 * removal uses one index for both, so the two lists must stay in step.
 */
#include "graph/ozm_nn_node_elementwise_op.h"

ozm_nn_node_elementwise_op::ozm_nn_node_elementwise_op(ozm_nn_op_type op)
    : ozm_nn_node_base(OZM_NN_NODE_OP, op) {
    add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    for (ozm_nn_op_prop kind : {OZM_NN_PROP_ELEMENTWISE_COEFFICIENT, OZM_NN_PROP_FUSED_ACTIVATION,
                                OZM_NN_PROP_CUBIC_INPUT_RANGE, OZM_NN_PROP_LEAKYRELU_ALPHA}) {
        props_.enable_property(kind);
    }
}

ozm_nn_port_base* ozm_nn_node_elementwise_op::port(ozm_nn_port_type type, int index) {
    // An index at or above kMaxInputs skips the growth and goes straight to the lookup.
    if (type == OZM_NN_PORT_INPUT && index >= 0 && index < kMaxInputs &&
        static_cast<size_t>(index) >= input_ports_.size()) {
        while (input_ports_.size() <= static_cast<size_t>(index)) {
            ozm_nn_port_base* grown = make_port(OZM_NN_PORT_INPUT, "Input");
            grown_inputs_.push_back(grown);
            input_ports_.push_back(grown);
        }
    }
    return get_port(type, index);
}

ozm_nn_prop_container_base& ozm_nn_node_elementwise_op::prop_container() { return props_; }

uint32_t ozm_nn_node_elementwise_op::init() { return register_fixed_ports(); }

uint32_t ozm_nn_node_elementwise_op::remove_input_port(int index) {
    if (index < 0 || static_cast<size_t>(index) >= grown_inputs_.size()) {
        return 5;
    }
    ozm_nn_port_base* removed = grown_inputs_[static_cast<size_t>(index)];
    // Both lists drop the entry before delete_port destroys the port, so neither keeps a dangling
    // pointer. Removing index 1 of 3 moves the old input 2 to index 1.
    grown_inputs_.erase(grown_inputs_.begin() + index);
    input_ports_.erase(input_ports_.begin() + index);
    delete_port(removed);
    return 0;
}
