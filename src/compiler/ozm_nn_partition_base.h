#ifndef OZM_NN_PARTITION_BASE_H
#define OZM_NN_PARTITION_BASE_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "compiler/ozm_nn_compiler_info.h"
#include "compiler/ozm_nn_partition.h"
#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_compiler_internal.h"

class ozm_nn_compiler_graph;
class ozm_nn_factory;
class ozm_nn_graph_base;
class ozm_nn_graph_traverser_base;
class ozm_nn_node_base;
class ozm_nn_tensor;

// Judges support on a transformed clone of the graph (the passes run with
// this object as their compiler), then cuts the source graph into runs of
// equally supported nodes, in the source traverser's order, by the
// per-node-id results.
class OZM_NN_EXPORT ozm_nn_partition_base : public ozm_nn_partition, public ozm_nn_compiler_internal {
public:
    static constexpr uint32_t op_count = 78;
    static constexpr uint32_t custom_op_bit = 4;

    explicit ozm_nn_partition_base(ozm_nn_factory& factory);
    ~ozm_nn_partition_base() override;

    uint32_t init(ozm_nn_graph& graph) override;
    bool supported() override;
    // 7 before supported(); on failure the caller's list is untouched.
    uint32_t partition(std::vector<ozm_nn_partition_item>& items) override;
    uint32_t set_property(ozm_nn_partition_prop id, uint32_t value) override;
    uint32_t set_custom_op(ozm_nn_op_type op, bool enable) override;

    // The compiler face the passes see on the clone: no allocator, order
    // or targets, empty result lists, hardware 2.0 and dynamic broadcast
    // from the partition properties, every other property 0.
    ozm_nn_allocator* get_allocator() override { return nullptr; }
    ozm_nn_graph_traverser_base* get_graph_traverser() override { return nullptr; }
    void set_graph_traverser(ozm_nn_graph_traverser_base* traverser) override;
    ozm_nn_target_base* get_target(ozm_nn_node_base*) override { return nullptr; }
    ozm_nn_bin_info& get_bin_info() override;
    ozm_nn_io_info& get_io_info() override;
    ozm_nn_intermediate_info& get_intermediate_info() override;
    uint32_t get_compiling_option(ozm_nn_compile_prop id) const override;
    uint32_t set_internal_value(ozm_nn_compile_prop, uint32_t) override { return 0; }
    ozm_nn_exe_sequence_info& get_exe_sequence_info() override;
    ozm_nn_macc_info& get_macc_info() override;
    bool get_custom_op_status(ozm_nn_op_type op) const override;

    uint32_t init_custom_op_status();
    bool is_disabled_op(ozm_nn_op_type op) const;

    // The steps, public for their tests.
    bool is_supported(ozm_nn_node_base& node) const;
    bool is_supported_original_node(uint32_t id) const;
    bool is_folded_node(uint32_t id) const;
    bool is_supported_input(ozm_nn_node_base& node, uint32_t last_id) const;

private:
    using run = std::vector<ozm_nn_node_base*>;

    uint32_t check_input_layer(run& nodes) const;
    ozm_nn_graph_base* build_graph(const run& nodes, bool& supported);
    uint32_t build_graph_nodes(ozm_nn_graph_base& graph, const run& nodes);
    uint32_t build_graph_edges(ozm_nn_graph_base& graph, const run& nodes);
    ozm_nn_node_base* add_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node);
    ozm_nn_node_base* create_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node);
    ozm_nn_tensor* create_tensor(const ozm_nn_tensor& tensor, uint32_t flag);
    static int find_port_index(ozm_nn_node_base& producer, int port, ozm_nn_node_base& consumer);
    static std::unique_ptr<ozm_nn_graph_traverser_base> init_graph_traverser(ozm_nn_graph_base& graph,
                                                                             uint32_t kind);
    uint32_t init_transformer();
    // Cuts one run and keeps its sub-graph.
    uint32_t cut(run& nodes, bool run_supported);
    void deinit();

    ozm_nn_factory& factory_;
    ozm_nn_graph_base* source_ = nullptr;
    std::unique_ptr<ozm_nn_graph_traverser_base> source_traverser_;
    uint32_t traverser_kind_ = 0;
    std::unique_ptr<ozm_nn_graph_base> clone_;
    std::unique_ptr<ozm_nn_graph_traverser_base> clone_traverser_;
    std::unique_ptr<ozm_nn_compiler_graph> transformer_;
    std::vector<ozm_nn_partition_item> items_;
    uint32_t op_status_[op_count] = {};
    std::map<uint32_t, bool> support_;
    std::map<ozm_nn_node_base*, ozm_nn_node_base*> node_map_;
    std::map<ozm_nn_node_base*, ozm_nn_node_base*> boundary_map_;
    uint32_t hw_v2_ = 0;
    bool force_dynamic_broadcast_ = false;
};

#endif
