/*
 * Declares the convolution node, which holds a property container of its own, so that its settings
 * stay apart from the shared default container.
 */
#ifndef OZM_NN_NODE_CONV2D_H
#define OZM_NN_NODE_CONV2D_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// The convolution family: inputs "Input" (data), "Weight", "Bias".
class OZM_NN_EXPORT ozm_nn_node_conv2d : public ozm_nn_node_base {
public:
    explicit ozm_nn_node_conv2d(ozm_nn_op_type op);

    ozm_nn_prop_container_base& prop_container() override;
    uint32_t init() override;

private:
    ozm_nn_prop_container_base props_;
};

#endif
