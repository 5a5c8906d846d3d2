#ifndef OZM_NN_NODE_UNISEQ_LSTM_H
#define OZM_NN_NODE_UNISEQ_LSTM_H

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_generic.h"

// The UNISEQ_LSTM operation: 20 named inputs, one output "output".
class OZM_NN_EXPORT ozm_nn_node_uniseq_lstm : public ozm_nn_node_generic {
public:
    ozm_nn_node_uniseq_lstm();
};

#endif
