#include "compiler/ozm_nn_compiler_composite.h"

#include <new>
#include <system_error>
#include <thread>

#include "compiler/ozm_nn_compiler_code.h"
#include "compiler/ozm_nn_compiler_data.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"

void compile_thread_func(ozm_nn_compiler_stage& stage, ozm_nn_graph_base& graph, int& result) {
    result = static_cast<int>(stage.compile(graph));
}

ozm_nn_compiler_composite::ozm_nn_compiler_composite(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "data & code combined") {}

ozm_nn_compiler_composite::~ozm_nn_compiler_composite() = default;

uint32_t ozm_nn_compiler_composite::init() {
    if (!stages_.empty()) {
        return OZM_NN_STATUS_OK;
    }
    std::unique_ptr<ozm_nn_compiler_data> data(new (std::nothrow) ozm_nn_compiler_data(context()));
    std::unique_ptr<ozm_nn_compiler_code> code(new (std::nothrow) ozm_nn_compiler_code(context()));
    if (!data || !code) {
        return OZM_NN_STATUS_FAILURE;
    }
    data->set_target_locks(&locks_);
    code->set_target_locks(&locks_);
    stages_.push_back(std::move(data));
    stages_.push_back(std::move(code));
    for (const auto& stage : stages_) {
        const uint32_t status = stage->init();
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_composite::cleanup() {
    uint32_t status = OZM_NN_STATUS_OK;
    for (const auto& stage : stages_) {
        status |= stage->cleanup();
    }
    locks_.clear();
    return status;
}

uint32_t ozm_nn_compiler_composite::compile(ozm_nn_graph_base& graph) {
    // The lock table is complete before either thread starts and only read
    // while they run.
    locks_.build(context());
    const size_t count = stages_.size();
    std::vector<int> results(count, 0);
    std::vector<std::thread> threads(count);
    for (size_t i = 0; i < count; ++i) {
        try {
            threads[i] = std::thread(compile_thread_func, std::ref(*stages_[i]), std::ref(graph), std::ref(results[i]));
        } catch (const std::system_error&) {
            // No thread to be had: the sub-stage runs on this one when its
            // turn to be joined comes. The target locks keep it apart from
            // the other sub-stage all the same.
        }
    }
    uint32_t status = OZM_NN_STATUS_OK;
    for (size_t i = 0; i < count; ++i) {
        if (threads[i].joinable()) {
            threads[i].join();
        } else {
            compile_thread_func(*stages_[i], graph, results[i]);
        }
        status |= static_cast<uint32_t>(results[i]);
        if (status != OZM_NN_STATUS_OK) {
            ozm_nn_logging::error("Stage %s ret = %d\n", stages_[i]->name().c_str(), static_cast<int>(status));
        }
    }
    return status;
}
