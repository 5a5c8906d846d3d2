#ifndef OZM_NN_COMPILER_COMPOSITE_H
#define OZM_NN_COMPILER_COMPOSITE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/ozm_nn_target_locks.h"
#include "passes/ozm_nn_compiler_stage.h"

// Stores the stage's compile status for the graph in result: the entry
// function of each sub-stage's thread.
OZM_NN_EXPORT void compile_thread_func(ozm_nn_compiler_stage& stage, ozm_nn_graph_base& graph, int& result);

// "data & code combined": data conversion and code generation, each on a
// thread of its own, over the same targets. A target's data conversion
// and its section set are never taken at the same time (each holds the
// target's lock), so neither thread reads what the other is writing; other
// targets go on in parallel. A failing sub-stage does not stop the other.
class OZM_NN_EXPORT ozm_nn_compiler_composite : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_composite(ozm_nn_compiler_internal& context);
    ~ozm_nn_compiler_composite() override;

    // Makes data conversion, then code generation, and initialises them;
    // the first nonzero status.
    uint32_t init() override;
    // The OR of the sub-stages' cleanups.
    uint32_t cleanup() override;
    // The OR of both sub-stages' statuses, each failure logged.
    uint32_t compile(ozm_nn_graph_base& graph) override;

    const std::vector<std::unique_ptr<ozm_nn_compiler_stage>>& stages() const { return stages_; }

private:
    std::vector<std::unique_ptr<ozm_nn_compiler_stage>> stages_;
    ozm_nn_target_locks locks_;
};

#endif
