/*
 * Serves ops that need just a number of ports and a property container. The constructor makes the
 * fixed ports, a derived constructor may rename them and set the recurrent properties through
 * configure_recurrent(), and init() then fills in empty names and enters the ports into the port
 * lists.
 */
#include "graph/ozm_nn_node_generic.h"

#include <string>
#include <vector>

#include "graph/ozm_nn_port_base.h"

ozm_nn_node_generic::ozm_nn_node_generic(ozm_nn_op_type op) : ozm_nn_node_generic(op, 1, 1) {}

ozm_nn_node_generic::ozm_nn_node_generic(ozm_nn_op_type op, uint32_t inputs, uint32_t outputs)
    : ozm_nn_node_base(OZM_NN_NODE_OP, op) {
    for (uint32_t i = 0; i < inputs; ++i) {
        add_fixed_port(OZM_NN_PORT_INPUT, "Input");
    }
    for (uint32_t i = 0; i < outputs; ++i) {
        add_fixed_port(OZM_NN_PORT_OUTPUT, "Output");
    }
}

ozm_nn_prop_container_base& ozm_nn_node_generic::prop_container() { return props_; }

uint32_t ozm_nn_node_generic::init() {
    struct direction {
        std::vector<ozm_nn_port_base*>& ports;
        const char* prefix;
    };
    for (direction d : {direction{fixed_inputs_, "Input"}, direction{fixed_outputs_, "Output"}}) {
        // The count moves on just for empty names: inputs named "", "x" and "" become "Input0",
        // "x" and "Input1". Ports that still have the constructor's "Input" are not empty and keep
        // it.
        int named = 0;
        for (ozm_nn_port_base* p : d.ports) {
            if (p->name().empty()) {
                p->set_name(d.prefix + std::to_string(named++));
            }
        }
    }
    return register_fixed_ports();
}

void ozm_nn_node_generic::enable_property(ozm_nn_op_prop kind) { props_.enable_property(kind); }

void ozm_nn_node_generic::configure_recurrent(std::initializer_list<const char*> input_names,
                                              const char* output_name,
                                              std::initializer_list<ozm_nn_fused_activation> activations) {
    size_t i = 0;
    for (const char* name : input_names) {
        // Names beyond the number of fixed inputs are dropped, and inputs beyond the names given
        // keep the name they had.
        if (i < fixed_inputs_.size()) {
            fixed_inputs_[i++]->set_name(name);
        }
    }
    if (!fixed_outputs_.empty()) {
        fixed_outputs_[0]->set_name(output_name);
    }
    props_.enable_property(OZM_NN_PROP_RNN_CONFIG);
    ozm_nn_rnn_config config;
    config.activations = activations;
    props_.set_rnn_config(config);
}
