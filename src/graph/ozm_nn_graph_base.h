#ifndef OZM_NN_GRAPH_BASE_H
#define OZM_NN_GRAPH_BASE_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_graph_meta.h"
#include "graph/ozm_nn_platform.h"
#include "graph/ozm_nn_serializable.h"

class ozm_nn_lut_base;
class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_tensor_base;
struct ozm_nn_graph_flat;

// The compiler's in-memory network. It owns its nodes and files each in one
// list: by node type for INPUT, OUTPUT, CONSTANT_DATA and VARIABLE_DATA, by
// operation type for OP nodes. Lists only grow; removing a node leaves a
// null entry so that every other index stays valid, and every reader skips
// null entries. The connections live in the nodes and ports; the edge
// operations keep both sides consistent.
class OZM_NN_EXPORT ozm_nn_graph_base : public ozm_nn_graph, public ozm_nn_serializable {
public:
    static constexpr uint32_t current_version = 103;
    static constexpr uint32_t node_type_count = 5;
    static constexpr uint32_t op_list_count = 78;
    static constexpr uint32_t list_count = node_type_count + op_list_count;

    ozm_nn_graph_base();
    ozm_nn_graph_base(const ozm_nn_graph_base&) = delete;
    ozm_nn_graph_base& operator=(const ozm_nn_graph_base&) = delete;
    ~ozm_nn_graph_base() override;

    uint32_t version() const override;
    uint32_t set_name(const std::string& name) override;
    const std::string& name() const override;
    // 5 for null, for a node of no list (type above 4, op above 77) and for
    // a node the graph already holds.
    uint32_t add_node(ozm_nn_node* node) override;
    // 4 for ports of the wrong direction, 5 for a port without owner.
    uint32_t add_edge(ozm_nn_port& out, ozm_nn_port& in) override;
    uint32_t serialize(std::ostream& os) override;
    uint32_t serialize(std::ostream& os, bool with_data) override;
    uint32_t deserialize(std::istream& is) override;
    uint32_t get_input_nodes(std::vector<ozm_nn_node*>& nodes) const override;
    uint32_t get_output_nodes(std::vector<ozm_nn_node*>& nodes) const override;
    uint32_t set_ozm_lut(ozm_nn_lut& lut) override;
    uint32_t get_op_nodes(std::vector<ozm_nn_node*>& nodes, ozm_nn_op_type op) const override;
    // Only operation nodes are found.
    ozm_nn_node* get_node_by_id(uint32_t id) override;
    ozm_nn_node* get_node_by_name(std::string& name) override;

    // Drops the table held and holds a new empty one.
    uint32_t init();
    // Deletes every node; name, version and meta stay.
    void clear();
    // Deletes a node the graph holds and leaves a hole; its edges must be
    // removed first. 5 for null or a node not held.
    uint32_t remove_node(ozm_nn_node* node);
    uint32_t remove_edge(ozm_nn_port& out, ozm_nn_port& in);
    uint32_t get_constant_nodes(std::vector<ozm_nn_node*>& nodes) const;
    // A deep copy owned by the caller, sharing a tuning table with rows;
    // null on failure.
    ozm_nn_graph_base* clone();
    // Precision conversion of every node; the first nonzero status.
    uint32_t convert(uint32_t mode);
    ozm_nn_lut_base* ozm_lut(ozm_nn_platform platform) const;
    uint32_t set_transformed_flag(bool transformed);
    bool get_transfomed_flag() const;
    uint32_t setup_id_to_node();
    uint32_t setup_name_to_node();

    ozm_nn_graph_meta& meta() { return meta_; }
    const ozm_nn_graph_meta& meta() const { return meta_; }

    // The 83 lists as one block: the five node-type lists (the OP one stays
    // empty), then the 78 op lists.
    const std::vector<ozm_nn_node*>* node_lists() const { return lists_; }
    std::vector<ozm_nn_node*>* node_lists() { return lists_; }
    const std::vector<ozm_nn_node*>& type_list(ozm_nn_node_type type) const { return lists_[type]; }
    const std::vector<ozm_nn_node*>& op_list(ozm_nn_op_type op) const { return lists_[node_type_count + op]; }

    // Pieces of the graph file.
    uint32_t gather_info(ozm_nn_graph_flat& flat);
    uint32_t gather_node_info(ozm_nn_node_base& node, ozm_nn_graph_flat& flat);
    uint32_t serialize_header(std::ostream& os, ozm_nn_graph_flat& flat);
    uint32_t serialize_nodes(std::ostream& os, ozm_nn_graph_flat& flat);
    uint32_t serialize_tensors(std::ostream& os, ozm_nn_graph_flat& flat, bool with_data);
    uint32_t serialize_edges(std::ostream& os, ozm_nn_graph_flat& flat);
    uint32_t serialize_meta(std::ostream& os);
    uint32_t deserialize_header(std::istream& is);
    uint32_t deserialize_nodes(std::istream& is, std::vector<ozm_nn_port_base*>& ports);
    uint32_t deserialize_tensors(std::istream& is, std::vector<ozm_nn_port_base*>& ports);
    uint32_t deserialize_edges(std::istream& is, std::vector<ozm_nn_port_base*>& ports);
    uint32_t deserialize_meta(std::istream& is);

private:
    // The list a node belongs in, or null for a type or op without one.
    std::vector<ozm_nn_node*>* list_for(const ozm_nn_node& node);
    // Lookups are rebuilt from the lists after any change to them.
    void forget_lookups();

    uint32_t version_ = current_version;
    std::string name_;
    std::vector<ozm_nn_node*> lists_[list_count];
    // Each held node's index in its list; -1 once removed. Keyed by the
    // interface pointer so that a removed (deleted) node is looked up
    // without touching it.
    std::map<const ozm_nn_node*, int32_t> slots_;
    ozm_nn_graph_meta meta_;
    std::unordered_map<uint32_t, ozm_nn_node_base*> id_to_node_;
    std::unordered_map<std::string, ozm_nn_node_base*> name_to_node_;
};

#endif
