/*
 * Compiles the graph registered under an id with a compiler that checks its own results, and
 * returns what it found. The factory handed to the compile driver makes that compiler, and both
 * hold references to the one report that dma_check_appended owns. The report and the callback must
 * therefore outlive the driver call.
 */
#include "support/dma_appended_check.h"

#include "api/wyx_compiler_controller.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "runtime/wyx_hw_query.h"
#include "runtime/wyx_network_info.h"
#include "support/dma_compile_view.h"
#include "support/forwarding_factory.h"

namespace wyx_test {

namespace {

// The compiler of the pipeline, which checks its own results once a
// compile has succeeded, before the driver takes them.
class checking_compiler : public ozm_nn_compiler_base {
public:
    checking_compiler(dma_check_report& report, const std::function<void(ozm_nn_compiler_base&)>& also)
        : report_(report), also_(also) {}
    uint32_t compile(ozm_nn_graph& graph) override {
        // The base compile has to come first, as the checks read the results it leaves in this
        // object.
        const uint32_t status = ozm_nn_compiler_base::compile(graph);
        if (status == 0) {
            // This replaces the whole report, so the callback must run after it for anything it
            // adds to the same report to survive.
            report_ = dma_compile_view::check(*this);
            if (also_) also_(*this);
        } else {
            report_.failure = "the compile failed with " + std::to_string(status);
        }
        return status;
    }

private:
    dma_check_report& report_;
    const std::function<void(ozm_nn_compiler_base&)>& also_;
};

// The global factory with that compiler.
class checking_factory : public forwarding_factory {
public:
    checking_factory(dma_check_report& report, const std::function<void(ozm_nn_compiler_base&)>& also)
        : report_(report), also_(also) {}
    ozm_nn_compiler* create_compiler() override { return new checking_compiler(report_, also_); }

private:
    dma_check_report& report_;
    const std::function<void(ozm_nn_compiler_base&)>& also_;
};

}  // namespace

dma_check_report dma_check_appended(uint32_t graph_id, const std::function<void(ozm_nn_compiler_base&)>& also) {
    dma_check_report report;
    wyx_graph_context* ctx = graph_id_table_lookup(graph_id);
    if (ctx == nullptr || ctx->allocator == nullptr) {
        report.failure = "no graph " + std::to_string(graph_id) + " to compile";
        return report;
    }
    checking_factory factory(report, also);
    const wyx_compile_settings settings{ctx->allocator, ctx->options, wyx_controller_get_hw_version(),
                                        wyx_controller_get_fw_enabled_custom_ops(), false, 1.0f, nullptr};
    wyx_network_info info{};
    uint32_t tail_flags = 0;
    const int32_t status =
        wyx_compile_graph(factory, create_graph(&factory, "test-graph", &ctx->nodes), settings, &info, &tail_flags);
    // Runs whatever the status was; `info` starts zeroed and nothing reads it afterwards.
    wyx_network_info_free_io(&info);
    // The text set inside the compiler is the more specific one, so the driver's status only fills
    // an empty failure. It also marks a run whose compile passed but whose later driver steps did
    // not.
    if (status != 0 && report.failure.empty()) {
        report.failure = "the compile driver returned " + std::to_string(status);
    }
    return report;
}

}  // namespace wyx_test
