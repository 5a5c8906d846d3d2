#ifndef NPU_MEM_DATA_NODE_H
#define NPU_MEM_DATA_NODE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_mem_model.h"
#include "targets/npu_mem_data_link.h"

enum npu_mem_data_node_type : uint32_t {
    NPU_MEM_NODE_ENDPOINT = 0,
    NPU_MEM_NODE_RATE_CONV = 1,
    NPU_MEM_NODE_BPV_CONV = 2,
    NPU_MEM_NODE_SHAPE_CONV = 3,
    NPU_MEM_NODE_DATA_COMP = 4,
    NPU_MEM_NODE_SEPARATOR = 8,
};

// Attributes of a memory node by name; a node reads the ones it knows.
using npu_mem_node_attributes = std::map<std::string, std::string*>;

// A node of a memory data-flow description. A transfer is processed from
// master to slave (or back) one node at a time: each node names the link to
// the next one and returns the time it adds, -1.0 when its links do not
// allow the step. Links are not owned.
class OZM_NN_EXPORT npu_mem_data_node {
public:
    npu_mem_data_node(const std::string& name, npu_mem_data_node_type type)
        : name_(name), type_(type) {}
    virtual ~npu_mem_data_node();

    virtual double process_mem_trans_master(const npu_mem_transaction& transaction,
                                            npu_mem_tensor_spec* spec,
                                            npu_mem_data_link*& next) = 0;
    virtual double process_mem_trans_slave(const npu_mem_transaction& transaction,
                                           npu_mem_tensor_spec* spec,
                                           npu_mem_data_link*& next) = 0;
    virtual bool is_trans_entry_point(const npu_mem_transaction& transaction) const;
    virtual bool is_trans_exit_point(const npu_mem_transaction& transaction) const;

    std::string get_name() const { return name_; }
    npu_mem_data_node_type get_type() const { return type_; }
    void set_master_link(npu_mem_data_link* link) { master_links_.push_back(link); }
    void set_slave_link(npu_mem_data_link* link) { slave_links_.push_back(link); }
    uint32_t master_link_count() const { return static_cast<uint32_t>(master_links_.size()); }
    uint32_t slave_link_count() const { return static_cast<uint32_t>(slave_links_.size()); }

protected:
    const std::vector<npu_mem_data_link*>& master_links() const { return master_links_; }
    const std::vector<npu_mem_data_link*>& slave_links() const { return slave_links_; }

    // A decimal attribute; 0 when absent, empty or not a number.
    static uint32_t decimal(const std::string* text);

private:
    std::string name_;
    npu_mem_data_node_type type_;
    std::vector<npu_mem_data_link*> master_links_;
    std::vector<npu_mem_data_link*> slave_links_;
};

#endif
