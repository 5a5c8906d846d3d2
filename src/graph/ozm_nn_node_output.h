/*
 * Fixes the shared input/output node class to its output side: type OUTPUT, one input port.
 */
#ifndef OZM_NN_NODE_OUTPUT_H
#define OZM_NN_NODE_OUTPUT_H

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_io.h"

// A graph output node.
class OZM_NN_EXPORT ozm_nn_node_output : public ozm_nn_node_io {
public:
    ozm_nn_node_output() : ozm_nn_node_io(false) {}
};

#endif
