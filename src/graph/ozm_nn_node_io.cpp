/*
 * Implements graph inputs and outputs in one class: the constructor flag picks the node type and
 * the single port, while the buffer id and batch count are plain stored values that do not touch
 * the ports.
 */
#include "graph/ozm_nn_node_io.h"

ozm_nn_node_io::ozm_nn_node_io(bool is_input)
    : ozm_nn_node_base(is_input ? OZM_NN_NODE_INPUT : OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP) {
    // A graph input feeds other nodes, so its one port is an output; for a graph output it is the
    // reverse.
    if (is_input) {
        add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    } else {
        add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    }
    props_.enable_property(OZM_NN_PROP_IO);
}

ozm_nn_prop_container_base& ozm_nn_node_io::prop_container() { return props_; }

uint32_t ozm_nn_node_io::init() {
    if (type() != OZM_NN_NODE_INPUT && type() != OZM_NN_NODE_OUTPUT) {
        return 5;
    }
    return register_fixed_ports();
}

uint32_t ozm_nn_node_io::set_buffer_id(uint32_t id) {
    buffer_id_ = id;
    return 0;
}

uint32_t ozm_nn_node_io::get_buffer_id() const { return buffer_id_; }

uint32_t ozm_nn_node_io::set_batch_num(uint32_t count) {
    batch_num_ = count;
    return 0;
}

uint32_t ozm_nn_node_io::get_batch_num() const { return batch_num_; }
