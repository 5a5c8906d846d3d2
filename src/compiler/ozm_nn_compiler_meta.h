#ifndef OZM_NN_COMPILER_META_H
#define OZM_NN_COMPILER_META_H

#include <cstdint>
#include <functional>

#include "compiler/ozm_nn_compiler_info.h"
#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_node_base;
class ozm_nn_target_base;

// Owns what a compile hands to its caller: the device buffers the earlier
// stages allocated and listed, the graph's inputs and outputs, every
// layer's output tensors, the execution sequence, the multiply-accumulate
// counts and the layers' configuration texts. Memory planning and code
// generation append buffer records during the compile; this stage fills
// the rest when its turn comes.
//
// While a list's ownership flag is set the stage gives its buffers (list
// 0) back to the allocator or deletes its record tensors (list 1) in
// cleanup; the caller clears flag 0 when it takes the buffers.
class OZM_NN_EXPORT ozm_nn_compiler_meta : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_meta(ozm_nn_compiler_internal& context);
    ~ozm_nn_compiler_meta() override;

    uint32_t cleanup() override;
    uint32_t compile(ozm_nn_graph_base& graph) override;

    // The graph's inputs, or its outputs, in the graph's list order; 5
    // when it has none.
    uint32_t setup_io_info(ozm_nn_graph_base& graph, bool inputs);
    uint32_t setup_intermediate_info(ozm_nn_graph_base& graph);
    uint32_t setup_exe_sequence_info(ozm_nn_graph_base& graph);
    uint32_t setup_macc_info(ozm_nn_graph_base& graph);
    uint32_t setup_config_info(ozm_nn_graph_base& graph);

    ozm_nn_bin_info& get_bin_info() { return bin_; }
    ozm_nn_io_info& get_io_info() { return io_; }
    ozm_nn_config_info& get_config_info() { return config_; }
    ozm_nn_intermediate_info& get_intermediate_info() { return intermediate_; }
    ozm_nn_exe_sequence_info& get_exe_sequence_info() { return exe_sequence_; }
    ozm_nn_macc_info& get_macc_info() { return macc_; }

    // Kinds 0 to 2; others are ignored.
    void clear_ownership(ozm_nn_obj_type kind);
    bool owns(ozm_nn_obj_type kind) const { return kind <= OZM_NN_OBJ_INTERMEDIATE && owned_[kind]; }

private:
    using layer_visit = std::function<uint32_t(ozm_nn_node_base& node, ozm_nn_target_base& target)>;
    // Every node of the compile's order but graph inputs and outputs, with
    // its target; stops at the first failing visit. 5 without an order, for
    // a null node or a node without a target.
    uint32_t walk_layers(const layer_visit& visit);

    ozm_nn_bin_info bin_;
    ozm_nn_io_info io_;
    ozm_nn_config_info config_;
    ozm_nn_intermediate_info intermediate_;
    ozm_nn_exe_sequence_info exe_sequence_;
    ozm_nn_macc_info macc_;
    bool owned_[3] = {true, true, true};
};

#endif
