#include "compiler/ozm_nn_compiler_data.h"

#include <vector>

#include "compiler/ozm_nn_target_locks.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_profiling.h"
#include "numeric/ozm_nn_thread_pool.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"

int generate_data_func(void* task) {
    const ozm_nn_data_task& t = *static_cast<const ozm_nn_data_task*>(task);
    const std::unique_lock<std::mutex> hold = ozm_nn_target_locks::hold(t.locks, t.target);
    return static_cast<int>(t.target->generate_data());
}

ozm_nn_compiler_data::ozm_nn_compiler_data(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "data conversion") {}

uint32_t ozm_nn_compiler_data::compile(ozm_nn_graph_base&) {
    ozm_nn_profiling timer(name() + ", paralleled");
    ozm_nn_graph_traverser_base* order = context().get_graph_traverser();
    if (order == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_thread_pool pool(kWorkers);
    // The pool keeps pointers to the records: reserved up front, they never move.
    std::vector<ozm_nn_data_task> tasks;
    const uint32_t count = order->count();
    tasks.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ozm_nn_node_base* node = (*order)[static_cast<int>(i)];
        if (node->op_type() == OZM_NN_OP_NOP) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        if (target == nullptr) {
            continue;
        }
        tasks.push_back({target, locks_});
        ozm_nn_task task{&generate_data_func, &tasks.back()};
        pool.add_new_task(task);
    }
    const uint32_t started = pool.start();
    if (started != OZM_NN_STATUS_OK) {
        return started;
    }
    return pool.join();
}
