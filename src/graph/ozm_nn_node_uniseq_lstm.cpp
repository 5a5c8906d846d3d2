/*
 * Builds a UNISEQ_LSTM node on the generic one, with its 20 inputs told apart by index.
 */
#include "graph/ozm_nn_node_uniseq_lstm.h"

ozm_nn_node_uniseq_lstm::ozm_nn_node_uniseq_lstm() : ozm_nn_node_generic(OZM_NN_OP_UNISEQ_LSTM, 20, 1) {
    // The position in this list is the port index: "input" is 0, the weights 1 to 4, recurrent
    // weights 5 to 8, peephole weights 9 to 11, biases 12 to 15, projection 16 and 17, and the two
    // states 18 and 19. The input count given to the base must match the list, since
    // configure_recurrent() drops names beyond it.
    configure_recurrent({
                            "input",
                            "weight_input",
                            "weight_forget",
                            "weight_cell",
                            "weight_output",
                            "recur_weight_input",
                            "recur_weight_forget",
                            "recur_weight_cell",
                            "recur_weight_output",
                            "peephole_weight_input",
                            "peephole_weight_forget",
                            "peephole_weight_output",
                            "bias_input",
                            "bias_forget",
                            "bias_cell",
                            "bias_output",
                            "proj_weight",
                            "proj_bias",
                            "activation_state",
                            "cell_state",
                        },
                        "output",
                        {OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_SIGMOID,
                         OZM_NN_ACTIVATION_TANH});
}
