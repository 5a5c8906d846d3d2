#include "targets/npu_mem_data_node_sep.h"

#include "graph/npu_log.h"

namespace {

double pass_through(const std::vector<npu_mem_data_link*>& links, const char* error,
                    npu_mem_data_link*& next) {
    if (links.size() != 1) {
        npu_log::get_singleton()->print(1, "%s", error);
        next = nullptr;
        return -1.0;
    }
    next = links[0];
    return 0.0;
}

}  // namespace

double npu_mem_data_node_sep::process_mem_trans_master(const npu_mem_transaction& transaction,
                                                       npu_mem_tensor_spec* spec,
                                                       npu_mem_data_link*& next) {
    convert(transaction, spec);
    return pass_through(slave_links(), "Error: SlaveLinkCount != 1", next);
}

double npu_mem_data_node_sep::process_mem_trans_slave(const npu_mem_transaction& transaction,
                                                      npu_mem_tensor_spec* spec,
                                                      npu_mem_data_link*& next) {
    convert(transaction, spec);
    return pass_through(master_links(), "Error: MasterLinkCount != 1", next);
}
