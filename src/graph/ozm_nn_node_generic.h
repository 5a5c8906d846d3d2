#ifndef OZM_NN_NODE_GENERIC_H
#define OZM_NN_NODE_GENERIC_H

#include <cstdint>
#include <initializer_list>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// Every operation without a class of its own: a fixed number of inputs and
// outputs (one of each unless given), no parameters of its own.
class OZM_NN_EXPORT ozm_nn_node_generic : public ozm_nn_node_base {
public:
    explicit ozm_nn_node_generic(ozm_nn_op_type op);
    ozm_nn_node_generic(ozm_nn_op_type op, uint32_t inputs, uint32_t outputs);

    ozm_nn_prop_container_base& prop_container() override;
    // Ports whose names were emptied get "Input<k>" / "Output<k>", k counting
    // such ports of the direction from 0.
    uint32_t init() override;
    virtual void enable_property(ozm_nn_op_prop kind);

protected:
    // The recurrent classes: names for the inputs in index order and the
    // output, and RNN_CONFIG enabled with all words 0 and these activations.
    void configure_recurrent(std::initializer_list<const char*> input_names, const char* output_name,
                             std::initializer_list<ozm_nn_fused_activation> activations);

private:
    ozm_nn_prop_container_base props_;
};

#endif
