#include "graph/ozm_nn_node_base.h"

// The node record of the graph file. Until the graph file's writer and
// reader live here, both answer "unsupported".

uint32_t ozm_nn_node_base::serialize(std::ostream&) { return 2; }

uint32_t ozm_nn_node_base::deserialize(std::istream&) { return 2; }
