#include "compiler/ozm_nn_compiler_absent_stage.h"

#include "graph/ozm_nn_logging.h"

ozm_nn_compiler_absent_stage::ozm_nn_compiler_absent_stage(ozm_nn_compiler_internal& context,
                                                           const std::string& name)
    : ozm_nn_compiler_stage(context, name) {}

uint32_t ozm_nn_compiler_absent_stage::compile(ozm_nn_graph_base&) {
    ozm_nn_logging::error("Compiler stage not available: %s\n", name());
    return kStatus;
}
