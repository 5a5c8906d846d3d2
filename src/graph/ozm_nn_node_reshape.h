/*
 * Declares the reshape node, whose parameters live in its own container, returned by
 * prop_container() in place of the shared default.
 */
#ifndef OZM_NN_NODE_RESHAPE_H
#define OZM_NN_NODE_RESHAPE_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

class OZM_NN_EXPORT ozm_nn_node_reshape : public ozm_nn_node_base {
public:
    ozm_nn_node_reshape();

    ozm_nn_prop_container_base& prop_container() override;
    uint32_t init() override;

private:
    ozm_nn_prop_container_base props_;
};

#endif
