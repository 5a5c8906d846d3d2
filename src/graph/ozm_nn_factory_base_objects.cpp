#include "graph/ozm_nn_factory_base.h"

#include "graph/ozm_nn_logging.h"

// Node and graph creation by type. Until the node table and the graph
// container are wired in here, both report that they made nothing.

ozm_nn_node* ozm_nn_factory_base::create_node(ozm_nn_node_type, ozm_nn_op_type) {
    return nullptr;
}

ozm_nn_graph* ozm_nn_factory_base::create_graph(const std::string&) { return nullptr; }
