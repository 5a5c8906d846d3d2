#ifndef OZM_NN_COMPILER_TARGET_H
#define OZM_NN_COMPILER_TARGET_H

#include <cstdint>
#include <map>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_compiler_stage.h"
#include "targets/npu_lut_param.h"
#include "targets/ozm_lut_param.h"
#include "targets/ozm_nn_target_maker.h"

class npu_mem_model;
class npu_perf_model_lut;
class ozm_nn_graph_traverser_base;
class ozm_nn_node_base;
class ozm_nn_target_base;

// Lowers every node of the sorted graph to the accelerator: fixes the
// process-wide hardware parameters, loads the graph's tuning table into the
// performance model, makes one target per node and lets each choose its
// kernel. The targets serve the later stages of the same compile.
class OZM_NN_EXPORT ozm_nn_compiler_target : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_target(ozm_nn_compiler_internal& context)
        : ozm_nn_compiler_target(context, ozm_nn_target_makers) {}
    // `makers` is indexed by ozm_nn_target_kind.
    ozm_nn_compiler_target(ozm_nn_compiler_internal& context, const ozm_nn_target_maker_row* makers);
    ~ozm_nn_compiler_target() override;

    uint32_t init() override;
    uint32_t cleanup() override;
    uint32_t compile(ozm_nn_graph_base& graph) override;

    uint32_t handle_node(ozm_nn_node_base* node);
    uint32_t run_xtiling_config(ozm_nn_graph_traverser_base* traverser);
    // Null when the stage made no target for the node.
    ozm_nn_target_base* get_target(ozm_nn_node_base* node) const;
    // The tuning rows as performance-table rows; null for no rows.
    static std::unique_ptr<npu_lut_param[]> convert_to_npu_lut(const ozm_lut_param* rows, uint32_t count);
    // False when a consumer needs the node's whole output at once: a graph
    // output or a concat or element-wise operation.
    static bool is_xtiling_possible(ozm_nn_node_base* node);

    npu_perf_model_lut* perf_model() const { return perf_model_.get(); }

private:
    // The process-wide hardware constants of the properties' version.
    void set_hardware_parameters();
    uint32_t load_tuning_table(ozm_nn_graph_base& graph);
    // The target kind of an AVGPOOL node: with padding to scale, or plain.
    uint32_t avgpool_kind(ozm_nn_node_base& node, ozm_nn_target_kind& kind) const;
    uint32_t process_targets(ozm_nn_graph_traverser_base& traverser, uint32_t& max_candidates);

    const ozm_nn_target_maker_row* makers_;
    std::unique_ptr<npu_mem_model> mem_model_;
    std::unique_ptr<npu_perf_model_lut> perf_model_;
    std::map<ozm_nn_node_base*, std::unique_ptr<ozm_nn_target_base>> targets_;
};

#endif
