#ifndef OZM_NN_COMPILER_BASE_H
#define OZM_NN_COMPILER_BASE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "compiler/ozm_nn_compiler.h"
#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_compiler_internal.h"

class ozm_nn_compiler_meta;
class ozm_nn_compiler_stage;
class ozm_nn_compiler_target;
class ozm_nn_graph_base;

// The compiler: its properties and custom-operation flags, the pipeline of
// stages it owns, and the context those stages compile in.
class OZM_NN_EXPORT ozm_nn_compiler_base : public ozm_nn_compiler, public ozm_nn_compiler_internal {
public:
    static constexpr uint32_t kVersion = 100;
    static constexpr uint32_t kPropertyCount = 21;
    static constexpr uint32_t kOpTypeCount = OZM_NN_OP_INVALID;

    ozm_nn_compiler_base();
    ~ozm_nn_compiler_base() override;

    ozm_nn_compiler_base(const ozm_nn_compiler_base&) = delete;
    ozm_nn_compiler_base& operator=(const ozm_nn_compiler_base&) = delete;

    // ozm_nn_compiler
    uint32_t version() const override;
    uint32_t init(ozm_nn_allocator& allocator) override;
    uint32_t deinit() override;
    uint32_t compile(ozm_nn_graph& graph) override;
    uint32_t get_object(ozm_nn_obj_type kind, void* out) override;
    uint32_t set_property(ozm_nn_compile_prop id, uint32_t value) override;
    // 0 for a number that names no property.
    uint32_t get_property(ozm_nn_compile_prop id) const override;
    uint32_t get_model_config(ozm_nn_config_info& config) override;
    // 5 for an operation type past the last one.
    uint32_t set_custom_op(ozm_nn_op_type op, bool enable) override;

    // ozm_nn_compiler_internal
    ozm_nn_allocator* get_allocator() override;
    ozm_nn_graph_traverser_base* get_graph_traverser() override;
    void set_graph_traverser(ozm_nn_graph_traverser_base* traverser) override;
    ozm_nn_target_base* get_target(ozm_nn_node_base* node) override;
    ozm_nn_bin_info& get_bin_info() override;
    ozm_nn_io_info& get_io_info() override;
    ozm_nn_intermediate_info& get_intermediate_info() override;
    uint32_t get_compiling_option(ozm_nn_compile_prop id) const override;
    uint32_t set_internal_value(ozm_nn_compile_prop id, uint32_t value) override;
    ozm_nn_exe_sequence_info& get_exe_sequence_info() override;
    ozm_nn_macc_info& get_macc_info() override;
    bool get_custom_op_status(ozm_nn_op_type op) const override;

    virtual uint32_t create_stage_pipline();
    virtual uint32_t destroy_stage_pipline();

    // Deletes the installed traverser.
    uint32_t cleanup();
    // Saves a copy of the current graph converted to another precision.
    void convert_quantization(uint32_t mode);
    uint32_t init_custom_op_status();

    // The stages in pipeline order.
    const std::vector<std::unique_ptr<ozm_nn_compiler_stage>>& stages() const { return stages_; }

    // Held for the whole of every compile. Stages write process-wide state
    // (the hardware constants, the hardware memory alignment, the compiler
    // log level that the kernel search mutes and restores), so compiles
    // in one process run one at a time and each sees only its own values.
    static std::mutex& compile_mutex();

protected:
    // For pipelines built by a derived compiler.
    std::vector<std::unique_ptr<ozm_nn_compiler_stage>>& stage_list() { return stages_; }

private:
    uint32_t version_ = kVersion;
    ozm_nn_allocator* allocator_ = nullptr;  // not owned; set means initialised
    ozm_nn_graph_base* graph_ = nullptr;     // the graph of the current compile
    std::unique_ptr<ozm_nn_graph_traverser_base> traverser_;
    std::vector<std::unique_ptr<ozm_nn_compiler_stage>> stages_;
    uint32_t properties_[kPropertyCount];
    // Both among stages_; null while the pipeline does not hold them.
    ozm_nn_compiler_target* target_stage_ = nullptr;
    ozm_nn_compiler_meta* meta_stage_ = nullptr;
    uint32_t custom_ops_[kOpTypeCount];

    // Empty stand-ins for the metadata stage's result lists while the
    // pipeline holds none (before init, or a pipeline built without it);
    // nothing fills them.
    ozm_nn_bin_info bin_info_;
    ozm_nn_io_info io_info_;
    ozm_nn_intermediate_info intermediate_info_;
    ozm_nn_exe_sequence_info exe_sequence_info_;
    ozm_nn_macc_info macc_info_;
};

#endif
