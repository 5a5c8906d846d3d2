#ifndef OZM_NN_COMPILER_CODE_H
#define OZM_NN_COMPILER_CODE_H

#include <cstdint>
#include <memory>

#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_assembler_file;
class ozm_nn_target_locks;

// "code generation": asks every code-generating target for its layer's
// sections in execution order, assembles them into the network blob and
// writes the blob into a device buffer of exactly its size, recorded as
// the compile's blob item. The assembler stays until the next cleanup: its
// layers point at sections the targets' kernels own.
class OZM_NN_EXPORT ozm_nn_compiler_code : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_code(ozm_nn_compiler_internal& context);
    ~ozm_nn_compiler_code() override;

    uint32_t cleanup() override;
    uint32_t compile(ozm_nn_graph_base& graph) override;
    uint32_t generate_aco(ozm_nn_graph_base& graph);

    // Set while the stage runs beside data conversion.
    void set_target_locks(const ozm_nn_target_locks* locks) { locks_ = locks; }
    // The last compile's assembler; null before one.
    const ozm_nn_assembler_file* assembler() const { return assembler_.get(); }

private:
    // Walks the order and hands each layer to the assembler; the layer count.
    uint32_t add_layers(uint32_t& layers);

    std::unique_ptr<ozm_nn_assembler_file> assembler_;
    const ozm_nn_target_locks* locks_ = nullptr;
};

#endif
