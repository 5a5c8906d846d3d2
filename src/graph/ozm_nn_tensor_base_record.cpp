#include "graph/ozm_nn_tensor_base.h"

// The tensor record of the graph file. Until the graph file's writer and
// reader live here, both answer "unsupported".

uint32_t ozm_nn_tensor_base::serialize(std::ostream& os) { return serialize(os, false); }

uint32_t ozm_nn_tensor_base::serialize(std::ostream&, bool) { return 2; }

uint32_t ozm_nn_tensor_base::deserialize(std::istream&) { return 2; }
