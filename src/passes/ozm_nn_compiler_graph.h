#ifndef OZM_NN_COMPILER_GRAPH_H
#define OZM_NN_COMPILER_GRAPH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_compiler_stage.h"
#include "passes/ozm_nn_graph_matcher.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_base.h"

// The graph transformation stage: owns one object of each pass in run
// order and runs each once per compile, with one matcher over the graph.
// The run order follows the dependency table; a graph marked transformed
// is left alone unless the compile asks for the passes to run again.
class OZM_NN_EXPORT ozm_nn_compiler_graph : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_graph(ozm_nn_compiler_internal& context);
    ~ozm_nn_compiler_graph() override;

    // Creates the passes of the default order.
    uint32_t init() override;
    // Deletes the matcher of the last compile.
    uint32_t cleanup() override;
    uint32_t compile(ozm_nn_graph_base& graph) override;

    // Creates the passes of `list` in its order after checking that order
    // against the dependency table (5, nothing created, when a listed
    // dependency comes after the pass that needs it). Meant to run once.
    virtual uint32_t init(std::vector<ozm_nn_graph_transform>& list);

    // The default run order: every pass once, each after the passes it
    // depends on, the lowest id first among those ready; pass 31 only for
    // hardware 2.0.
    uint32_t get_transform_passes(std::vector<ozm_nn_graph_transform>& list);
    // The same over any table of `count` rows (ids 0 to count-1, count at
    // most 32). A cycle is logged component by component and gives 5, with
    // the ids placed before it in list.
    static uint32_t order_passes(const ozm_nn_transform_dependency* table, uint32_t count,
                                 std::vector<ozm_nn_graph_transform>& list);
    // Appends the pass object of one id; 1 for an id above 31. A pass this
    // build does not have yet is left out.
    uint32_t add_transformation(uint32_t id);
    // Deletes every pass, then the matcher.
    uint32_t tear_down();
    // Each graph input and output node takes its tensor's id as buffer id;
    // 5 for a node without that tensor.
    uint32_t store_io_buffer_ids(ozm_nn_graph_base& graph);

    const std::vector<std::unique_ptr<ozm_nn_graph_transform_base>>& passes() const { return passes_; }

    // Whether the constants the passes make must hold their values (true
    // unless set); passes created afterwards are told. The partitioner's
    // clone is only judged for support.
    void set_values_needed(bool needed) { values_needed_ = needed; }

private:
    bool values_needed_ = true;
    std::unique_ptr<ozm_nn_graph_matcher> matcher_;
    std::vector<std::unique_ptr<ozm_nn_graph_transform_base>> passes_;
};

#endif
