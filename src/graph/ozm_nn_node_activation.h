#ifndef OZM_NN_NODE_ACTIVATION_H
#define OZM_NN_NODE_ACTIVATION_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// A one-input activation (RELU, RELUX, SIGMOID, TANH, SWISH, HSWISH,
// LEAKYRELU, HARDTANH).
class OZM_NN_EXPORT ozm_nn_node_activation : public ozm_nn_node_base {
public:
    explicit ozm_nn_node_activation(ozm_nn_op_type op);

    ozm_nn_prop_container_base& prop_container() override;
    uint32_t init() override;
    virtual void enable_property(ozm_nn_op_prop kind);

private:
    ozm_nn_prop_container_base props_;
};

#endif
