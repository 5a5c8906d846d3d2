#ifndef OZM_NN_NODE_CONST_H
#define OZM_NN_NODE_CONST_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"

// Constant data (weights, biases, tables) on its one output port. It has no
// parameters and answers with the process-wide default container.
class OZM_NN_EXPORT ozm_nn_node_const : public ozm_nn_node_base {
public:
    ozm_nn_node_const();

    uint32_t init() override;
};

#endif
