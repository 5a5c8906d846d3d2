/*
 * Builds an RNN node on the generic one, with five named inputs and a single tanh activation.
 */
#include "graph/ozm_nn_node_rnn.h"

ozm_nn_node_rnn::ozm_nn_node_rnn() : ozm_nn_node_generic(OZM_NN_OP_RNN, 5, 1) {
    configure_recurrent({"input", "weight_input", "weight_recurrent", "bias_input", "bias_recurrent"},
                        "output",
                        {OZM_NN_ACTIVATION_TANH});
}
