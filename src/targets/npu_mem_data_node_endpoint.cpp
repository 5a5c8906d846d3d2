#include "targets/npu_mem_data_node_endpoint.h"

#include "graph/npu_log.h"

namespace {

double leave_by(const std::vector<npu_mem_data_link*>& links, const char* error,
                npu_mem_data_link*& next) {
    next = nullptr;
    if (links.size() >= 2) {
        npu_log::get_singleton()->print(1, "%s", error);
        return -1.0;
    }
    if (!links.empty()) {
        next = links[0];
    }
    return 0.0;
}

}  // namespace

npu_mem_data_node_endpoint::npu_mem_data_node_endpoint(const std::string& name,
                                                       npu_mem_node_attributes& attributes)
    : npu_mem_data_node(name, NPU_MEM_NODE_ENDPOINT), mem_id_(decimal(attributes["mem_id"])) {}

double npu_mem_data_node_endpoint::process_mem_trans_master(const npu_mem_transaction&,
                                                            npu_mem_tensor_spec*,
                                                            npu_mem_data_link*& next) {
    return leave_by(slave_links(), "Error: mSlaveLinkCount > 0", next);
}

double npu_mem_data_node_endpoint::process_mem_trans_slave(const npu_mem_transaction&,
                                                           npu_mem_tensor_spec*,
                                                           npu_mem_data_link*& next) {
    return leave_by(master_links(), "Error: MasterLinkCount > 0", next);
}

bool npu_mem_data_node_endpoint::is_trans_entry_point(const npu_mem_transaction& transaction) const {
    return transaction.entry_mem_id == mem_id_;
}

bool npu_mem_data_node_endpoint::is_trans_exit_point(const npu_mem_transaction& transaction) const {
    return transaction.exit_mem_id == mem_id_;
}
