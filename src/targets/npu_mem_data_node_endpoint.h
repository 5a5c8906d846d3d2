#ifndef NPU_MEM_DATA_NODE_ENDPOINT_H
#define NPU_MEM_DATA_NODE_ENDPOINT_H

#include "targets/npu_mem_data_node.h"

// A memory a transfer starts or ends in ("mem_id"). It has at most one link
// on the side a transfer leaves it by.
class OZM_NN_EXPORT npu_mem_data_node_endpoint : public npu_mem_data_node {
public:
    // Reads "mem_id" with operator[], so a missing attribute is added (null)
    // and reads as 0.
    npu_mem_data_node_endpoint(const std::string& name, npu_mem_node_attributes& attributes);

    double process_mem_trans_master(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec,
                                    npu_mem_data_link*& next) override;
    double process_mem_trans_slave(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec,
                                   npu_mem_data_link*& next) override;
    bool is_trans_entry_point(const npu_mem_transaction& transaction) const override;
    bool is_trans_exit_point(const npu_mem_transaction& transaction) const override;

    uint32_t mem_id() const { return mem_id_; }

private:
    uint32_t mem_id_;
};

#endif
