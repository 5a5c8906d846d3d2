#ifndef OZM_NN_COMPILER_ABSENT_STAGE_H
#define OZM_NN_COMPILER_ABSENT_STAGE_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_compiler_status.h"
#include "passes/ozm_nn_compiler_stage.h"

// Holds the place of a stage this build does not have. Every compile needs
// every stage, so a compile that reaches it fails instead of handing back
// results that were never made.
class ozm_nn_compiler_absent_stage : public ozm_nn_compiler_stage {
public:
    static constexpr uint32_t kStatus = OZM_NN_STATUS_UNSUPPORTED;

    ozm_nn_compiler_absent_stage(ozm_nn_compiler_internal& context, const std::string& name);

    uint32_t compile(ozm_nn_graph_base& graph) override;
};

#endif
