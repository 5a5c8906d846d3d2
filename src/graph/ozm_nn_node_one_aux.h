#ifndef OZM_NN_NODE_ONE_AUX_H
#define OZM_NN_NODE_ONE_AUX_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// PRELU and BIAS_ADD: inputs "Input" (data) and "aux" (the second operand).
class OZM_NN_EXPORT ozm_nn_node_one_aux : public ozm_nn_node_base {
public:
    explicit ozm_nn_node_one_aux(ozm_nn_op_type op);

    ozm_nn_prop_container_base& prop_container() override;
    uint32_t init() override;
    virtual void enable_property(ozm_nn_op_prop kind);

private:
    ozm_nn_prop_container_base props_;
};

#endif
