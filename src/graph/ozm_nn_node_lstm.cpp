/*
 * Builds an LSTM node on the generic one: five inputs named in index order, and three sigmoid
 * activations followed by one tanh.
 */
#include "graph/ozm_nn_node_lstm.h"

ozm_nn_node_lstm::ozm_nn_node_lstm() : ozm_nn_node_generic(OZM_NN_OP_LSTM, 5, 1) {
    configure_recurrent({"input", "weight_input", "weight_recurrent", "bias_input", "bias_recurrent"},
                        "output",
                        {OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_SIGMOID,
                         OZM_NN_ACTIVATION_TANH});
}
