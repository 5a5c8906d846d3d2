#ifndef OZM_NN_TARGET_LOCKS_H
#define OZM_NN_TARGET_LOCKS_H

#include <memory>
#include <mutex>
#include <unordered_map>

#include "graph/ozm_nn_export.h"

class ozm_nn_compiler_internal;
class ozm_nn_target_base;

// One lock per target of a compile, for the stage that runs data conversion
// beside code generation: a target's data conversion and its section set
// both work on the target's kernel, so each holds the target's lock while
// it runs, and the two never touch one target at once. Different targets
// still run in parallel. The table is filled before the threads start and
// only read while they run.
class OZM_NN_EXPORT ozm_nn_target_locks {
public:
    // One lock for the target of every node the compiler's order lists.
    void build(ozm_nn_compiler_internal& context);
    void clear() { locks_.clear(); }

    // Holds the target's lock; holds nothing for a null table or a target
    // without a lock (a stage running on its own).
    static std::unique_lock<std::mutex> hold(const ozm_nn_target_locks* table, const ozm_nn_target_base* target);

private:
    std::unordered_map<const ozm_nn_target_base*, std::unique_ptr<std::mutex>> locks_;
};

#endif
