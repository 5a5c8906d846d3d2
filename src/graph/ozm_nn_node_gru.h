#ifndef OZM_NN_NODE_GRU_H
#define OZM_NN_NODE_GRU_H

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_generic.h"

// The GRU operation: 5 named inputs, one output "output".
class OZM_NN_EXPORT ozm_nn_node_gru : public ozm_nn_node_generic {
public:
    ozm_nn_node_gru();
};

#endif
