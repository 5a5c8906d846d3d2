#include "compiler/ozm_nn_target_locks.h"

#include "graph/ozm_nn_graph_traverser_base.h"
#include "targets/ozm_nn_compiler_internal.h"

void ozm_nn_target_locks::build(ozm_nn_compiler_internal& context) {
    locks_.clear();
    ozm_nn_graph_traverser_base* order = context.get_graph_traverser();
    if (order == nullptr) {
        return;
    }
    const uint32_t count = order->count();
    for (uint32_t i = 0; i < count; ++i) {
        const ozm_nn_target_base* target = context.get_target((*order)[static_cast<int>(i)]);
        if (target != nullptr && locks_.find(target) == locks_.end()) {
            locks_.emplace(target, std::unique_ptr<std::mutex>(new std::mutex));
        }
    }
}

std::unique_lock<std::mutex> ozm_nn_target_locks::hold(const ozm_nn_target_locks* table,
                                                        const ozm_nn_target_base* target) {
    if (table == nullptr) {
        return std::unique_lock<std::mutex>();
    }
    const auto found = table->locks_.find(target);
    return found == table->locks_.end() ? std::unique_lock<std::mutex>() : std::unique_lock<std::mutex>(*found->second);
}
