#include "graph/ozm_nn_prop_container_base.h"

// The property block of the graph file. Until the graph file's writer and
// reader live here, both answer "unsupported".

uint32_t ozm_nn_prop_container_base::serialize(std::ostream&) { return 2; }

uint32_t ozm_nn_prop_container_base::deserialize(std::istream&) { return 2; }
