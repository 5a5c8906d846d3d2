#include "passes/ozm_nn_compiler_stage.h"

ozm_nn_compiler_stage::ozm_nn_compiler_stage(ozm_nn_compiler_internal& context, const std::string& name)
    : name_(name), context_(&context) {}

ozm_nn_compiler_stage::~ozm_nn_compiler_stage() {}

uint32_t ozm_nn_compiler_stage::init() { return 0; }

uint32_t ozm_nn_compiler_stage::cleanup() { return 0; }

const std::string& ozm_nn_compiler_stage::name() const { return name_; }
