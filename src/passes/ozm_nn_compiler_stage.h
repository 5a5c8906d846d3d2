#ifndef OZM_NN_COMPILER_STAGE_H
#define OZM_NN_COMPILER_STAGE_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"

class ozm_nn_compiler_internal;
class ozm_nn_graph_base;

// One step of the compile pipeline. The compiler owns its stages and calls,
// for every compile, cleanup() on all of them and then compile() on each in
// turn until one fails. A stage reaches the compiler only through the
// context it was made with.
class OZM_NN_EXPORT ozm_nn_compiler_stage {
public:
    ozm_nn_compiler_stage(ozm_nn_compiler_internal& context, const std::string& name);
    virtual ~ozm_nn_compiler_stage();

    ozm_nn_compiler_stage(const ozm_nn_compiler_stage&) = delete;
    ozm_nn_compiler_stage& operator=(const ozm_nn_compiler_stage&) = delete;

    // Once, when the pipeline is built.
    virtual uint32_t init();
    // Drops what the previous compile left; its status is not looked at.
    virtual uint32_t cleanup();
    virtual uint32_t compile(ozm_nn_graph_base& graph) = 0;

    // The name the compiler's log lines and timers print.
    const std::string& name() const;

protected:
    ozm_nn_compiler_internal& context() const { return *context_; }

private:
    std::string name_;
    ozm_nn_compiler_internal* context_;
};

#endif
