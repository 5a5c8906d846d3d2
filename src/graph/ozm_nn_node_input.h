/*
 * Fixes the shared input/output node class to its input side: type INPUT, one output port.
 */
#ifndef OZM_NN_NODE_INPUT_H
#define OZM_NN_NODE_INPUT_H

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_io.h"

// A graph input node.
class OZM_NN_EXPORT ozm_nn_node_input : public ozm_nn_node_io {
public:
    ozm_nn_node_input() : ozm_nn_node_io(true) {}
};

#endif
