#ifndef OZM_NN_COMPILER_SORT_H
#define OZM_NN_COMPILER_SORT_H

#include <cstdint>

#include "passes/ozm_nn_compiler_stage.h"

// Orders the transformed graph depth-first, producers before consumers,
// over its operation, input and output nodes, and installs that order in
// the compiler: every later stage walks it.
class OZM_NN_EXPORT ozm_nn_compiler_sort : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_sort(ozm_nn_compiler_internal& context);

    // On failure no order is installed.
    uint32_t compile(ozm_nn_graph_base& graph) override;
};

#endif
