#ifndef NPU_MEM_DATA_NODE_SEP_H
#define NPU_MEM_DATA_NODE_SEP_H

#include "targets/npu_mem_data_node.h"

// A node with exactly one link on each side a transfer passes through; the
// converters derive from it and change the transfer's data form (or time)
// on the way.
class OZM_NN_EXPORT npu_mem_data_node_sep : public npu_mem_data_node {
public:
    explicit npu_mem_data_node_sep(const std::string& name)
        : npu_mem_data_node_sep(name, NPU_MEM_NODE_SEPARATOR) {}

    double process_mem_trans_master(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec,
                                    npu_mem_data_link*& next) override;
    double process_mem_trans_slave(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec,
                                   npu_mem_data_link*& next) override;

protected:
    npu_mem_data_node_sep(const std::string& name, npu_mem_data_node_type type)
        : npu_mem_data_node(name, type) {}

    // What a converter changes in the tensor description before the link check.
    virtual void convert(const npu_mem_transaction&, npu_mem_tensor_spec*) {}
};

#endif
