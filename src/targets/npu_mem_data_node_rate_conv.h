#ifndef NPU_MEM_DATA_NODE_RATE_CONV_H
#define NPU_MEM_DATA_NODE_RATE_CONV_H

#include "targets/npu_mem_data_node_sep.h"

// A bandwidth limit between two memories: the time of a transfer over its
// link from the link's rate and the outstanding reads ("rd_ot") or writes
// ("wr_ot") it allows.
class OZM_NN_EXPORT npu_mem_data_node_rate_conv : public npu_mem_data_node_sep {
public:
    npu_mem_data_node_rate_conv(const std::string& name, npu_mem_node_attributes& attributes);

    double process_mem_trans_master(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec,
                                    npu_mem_data_link*& next) override;
    double process_mem_trans_slave(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec,
                                   npu_mem_data_link*& next) override;

    // The slowest of the link's bandwidth and the two outstanding-count
    // limits for `outstanding` requests.
    static double transfer_time(const npu_mem_data_link& link, const npu_mem_transaction& transaction,
                                uint32_t outstanding);

private:
    uint32_t read_outstanding_;
    uint32_t write_outstanding_;
};

#endif
