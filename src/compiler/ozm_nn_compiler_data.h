#ifndef OZM_NN_COMPILER_DATA_H
#define OZM_NN_COMPILER_DATA_H

#include <cstdint>

#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_target_base;
class ozm_nn_target_locks;

// One worker-pool task: a target whose constant data is converted, and the
// locks of the compile (null when data conversion runs alone).
struct ozm_nn_data_task {
    ozm_nn_target_base* target;
    const ozm_nn_target_locks* locks;
};

// The task function of the pool: the target's generate_data() status,
// taken under the target's lock.
OZM_NN_EXPORT int generate_data_func(void* task);

// "data conversion": every target with constant data converts it into the
// network buffer that memory planning allocated, on a pool of three
// workers.
class OZM_NN_EXPORT ozm_nn_compiler_data : public ozm_nn_compiler_stage {
public:
    static constexpr uint32_t kWorkers = 3;

    explicit ozm_nn_compiler_data(ozm_nn_compiler_internal& context);

    // 5 without a node order; the pool's start status, or the OR of the
    // targets' statuses.
    uint32_t compile(ozm_nn_graph_base& graph) override;

    // Set while the stage runs beside code generation.
    void set_target_locks(const ozm_nn_target_locks* locks) { locks_ = locks; }

private:
    const ozm_nn_target_locks* locks_ = nullptr;
};

#endif
