#ifndef OZM_NN_NODE_BASE_H
#define OZM_NN_NODE_BASE_H

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_serializable.h"

class OZM_NN_EXPORT ozm_nn_node_base : public ozm_nn_node, public ozm_nn_serializable {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr uint32_t kNodeVersion = 100;

    ozm_nn_node_base(ozm_nn_node_type type, ozm_nn_op_type op);
    // Deletes the ports the node created; does not unlink neighbours (the
    // graph removes a node's edges before deleting it).
    ~ozm_nn_node_base() override;

    ozm_nn_node_base(const ozm_nn_node_base&) = delete;
    ozm_nn_node_base& operator=(const ozm_nn_node_base&) = delete;

    ozm_nn_node_type type() const override;
    ozm_nn_op_type op_type() const override;
    uint32_t version() const override;
    uint32_t set_name(const std::string& name) override;
    const std::string& name() const override;
    uint32_t set_id(uint32_t id) override;
    uint32_t id() const override;
    ozm_nn_port_base* port(ozm_nn_port_type type, int index) override;
    uint32_t port_count(ozm_nn_port_type type) const override;
    // The process-wide default container, shared by nodes without
    // parameters; no kind is enabled on it.
    ozm_nn_prop_container_base& prop_container() override;
    uint32_t get_children(std::vector<ozm_nn_node_base*>& out) const override;
    uint32_t get_parents(std::vector<ozm_nn_node_base*>& out) const override;
    uint32_t init() override;
    ozm_nn_node* clone(ozm_nn_port_map* map) override;
    uint32_t serialize(std::ostream& os) override;
    uint32_t deserialize(std::istream& is) override;
    uint32_t dump(std::ostream& os) override;

    static ozm_nn_prop_container_base& default_prop_container();

    // As port() of the base, without growth.
    ozm_nn_port_base* get_port(ozm_nn_port_type type, int index) const;
    // Position of that port object in the list of its direction; 0xFFFFFFFF
    // when it is not there.
    uint32_t get_port_index(const ozm_nn_port_base* port, ozm_nn_port_type type) const;
    // Makes `count` ports of that direction, owned by this node, with the
    // default names, and appends them to `ports`.
    uint32_t create_ports(std::vector<ozm_nn_port_base*>& ports, ozm_nn_port_type type, int count);

    uint32_t add_parent(ozm_nn_node_base* node);
    uint32_t add_child(ozm_nn_node_base* node);
    uint32_t remove_parent(ozm_nn_node_base* node);
    uint32_t remove_child(ozm_nn_node_base* node);
    std::list<ozm_nn_node_base*>& parents();
    std::list<ozm_nn_node_base*>& children();
    bool has_node_in_children(ozm_nn_node_type type) const;

    uint32_t set_unique_id(uint32_t id);
    uint32_t unique_id() const;
    uint32_t append_combined_id(uint32_t id);
    const std::vector<uint32_t>& combined_ids() const;

    // Precision conversion of the output tensors (tensor conversion modes).
    uint32_t convert(uint32_t mode);

protected:
    // A port of this node, owned by it until the node is destroyed or the
    // port is deleted with delete_port.
    ozm_nn_port_base* make_port(ozm_nn_port_type type);
    ozm_nn_port_base* make_port(ozm_nn_port_type type, const std::string& name);
    void delete_port(ozm_nn_port_base* port);

    std::vector<ozm_nn_port_base*>& port_list(ozm_nn_port_type type);

    // The fixed ports of a class: made by its constructor, entered into the
    // port lists (inputs, then outputs, in index order) by its init().
    ozm_nn_port_base* add_fixed_port(ozm_nn_port_type type, const std::string& name);
    uint32_t register_fixed_ports();

    std::vector<ozm_nn_port_base*> input_ports_;
    std::vector<ozm_nn_port_base*> output_ports_;
    std::vector<ozm_nn_port_base*> fixed_inputs_;
    std::vector<ozm_nn_port_base*> fixed_outputs_;

private:
    const std::vector<ozm_nn_port_base*>* ports_of(ozm_nn_port_type type) const;

    ozm_nn_node_type type_;
    ozm_nn_op_type op_type_;
    uint32_t version_ = kNodeVersion;
    std::string name_;
    uint32_t id_ = kNoId;
    uint32_t unique_id_ = kNoId;
    std::list<ozm_nn_node_base*> parents_;
    std::list<ozm_nn_node_base*> children_;
    std::vector<uint32_t> combined_ids_;
    std::vector<std::unique_ptr<ozm_nn_port_base>> owned_ports_;
    bool fixed_registered_ = false;
};

#endif
