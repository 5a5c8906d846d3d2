/*
 * Wraps the global factory's compilers so that a test can read afterwards what passed through
 * them. compile() notes the graph's tuning rows and get_object() copies the execution sequence,
 * both into members of the factory that made the wrapper. Compilers from one factory share those
 * members, so a later call overwrites what an earlier one left.
 */
#include "support/layer_recording_factory.h"

#include <memory>

#include "compiler/ozm_nn_compiler.h"
#include "graph/ozm_nn_graph_base.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

// The global factory's compiler, copying the execution sequence it hands
// out into `record` and the tuning rows of the graph it compiles into
// `tuning_rows`.
class recording_compiler : public ozm_nn_compiler {
public:
    // Takes ownership of the compiler; the two references point into the factory, which must
    // outlive this object.
    recording_compiler(ozm_nn_compiler* compiler, ozm_nn_exe_sequence_info& record, uint32_t& tuning_rows)
        : compiler_(compiler), record_(record), tuning_rows_(tuning_rows) {}

    uint32_t version() const override { return compiler_->version(); }
    uint32_t init(ozm_nn_allocator& allocator) override { return compiler_->init(allocator); }
    uint32_t deinit() override { return compiler_->deinit(); }
    uint32_t compile(ozm_nn_graph& graph) override {
        const auto* base = dynamic_cast<const ozm_nn_graph_base*>(&graph);
        const ozm_nn_lut_base* lut = base == nullptr ? nullptr : base->ozm_lut(OZM_NN_PLATFORM_ANY);
        // Noted before the real compile, so the count stands even if that fails.
        tuning_rows_ = lut == nullptr ? 0 : lut->lut_size();
        return compiler_->compile(graph);
    }
    uint32_t get_object(ozm_nn_obj_type kind, void* out) override {
        const uint32_t status = compiler_->get_object(kind, out);
        // A failed call leaves the earlier record in place.
        if (status == 0 && kind == 3 && out != nullptr) {
            record_ = *static_cast<const ozm_nn_exe_sequence_info*>(out);
        }
        return status;
    }
    uint32_t set_property(ozm_nn_compile_prop id, uint32_t value) override {
        return compiler_->set_property(id, value);
    }
    uint32_t get_property(ozm_nn_compile_prop id) const override { return compiler_->get_property(id); }
    uint32_t get_model_config(ozm_nn_config_info& config) override { return compiler_->get_model_config(config); }
    uint32_t set_custom_op(ozm_nn_op_type op, bool enable) override { return compiler_->set_custom_op(op, enable); }

private:
    std::unique_ptr<ozm_nn_compiler> compiler_;
    ozm_nn_exe_sequence_info& record_;
    uint32_t& tuning_rows_;
};

}  // namespace

ozm_nn_compiler* layer_recording_factory::create_compiler() {
    // Qualified, since a plain call would enter this override again.
    ozm_nn_compiler* compiler = forwarding_factory::create_compiler();
    return compiler == nullptr ? nullptr : new recording_compiler(compiler, layers_, tuning_rows_);
}
