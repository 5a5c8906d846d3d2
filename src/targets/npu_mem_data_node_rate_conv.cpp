#include "targets/npu_mem_data_node_rate_conv.h"

#include "graph/npu_log.h"

namespace {

const std::string* find(const npu_mem_node_attributes& attributes, const char* name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : it->second;
}

// Seconds per megabyte-scaled unit at `rate`; infinite at rate 0.
double time_at(double rate) { return (1.0 / rate) * 1000.0 * (1.0 / 1048576.0); }

// Requests per unit time for `words` words over `r3`, in the same units.
double request_rate(uint32_t words, uint32_t r3) {
    return static_cast<double>(words) / static_cast<double>(r3) * 0.9765625 * 0.9765625 * 1000.0;
}

// Each size the model asks of the (unmodelled) transfer spec says so.
void note_size_queries(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        npu_log::get_singleton()->print(2, "unexpected call!\n");
    }
}

}  // namespace

npu_mem_data_node_rate_conv::npu_mem_data_node_rate_conv(const std::string& name,
                                                         npu_mem_node_attributes& attributes)
    : npu_mem_data_node_sep(name, NPU_MEM_NODE_RATE_CONV),
      read_outstanding_(decimal(find(attributes, "rd_ot"))),
      write_outstanding_(decimal(find(attributes, "wr_ot"))) {}

double npu_mem_data_node_rate_conv::transfer_time(const npu_mem_data_link& link,
                                                  const npu_mem_transaction& transaction,
                                                  uint32_t outstanding) {
    // Products of words are 32-bit and wrap; 15625 / 16384 is 10^6 / 2^20.
    const uint32_t bandwidth = (link.r1 * link.r2 * 15625u) >> 14;
    const double t1 = time_at(static_cast<double>(bandwidth));
    note_size_queries(1);
    double t2 = 0.0;
    double t3 = 0.0;
    if (link.r3 != 0) {
        const uint32_t a = transaction.words_a;
        const uint32_t b = transaction.words_b;
        note_size_queries(2);
        t2 = time_at(request_rate(a * outstanding, link.r3));
        uint32_t n = outstanding;
        if (b != 0) {
            note_size_queries(2);
            n = a == 1 ? b : 0;
        }
        t3 = time_at(request_rate(a * n, link.r3));
    }
    const double m = t1 > t2 ? t1 : t2;
    return m > t3 ? m : t3;
}

double npu_mem_data_node_rate_conv::process_mem_trans_master(const npu_mem_transaction& transaction,
                                                             npu_mem_tensor_spec* spec,
                                                             npu_mem_data_link*& next) {
    const double status = npu_mem_data_node_sep::process_mem_trans_master(transaction, spec, next);
    if (next == nullptr) {
        return status;
    }
    return transfer_time(*next, transaction, write_outstanding_);
}

double npu_mem_data_node_rate_conv::process_mem_trans_slave(const npu_mem_transaction& transaction,
                                                            npu_mem_tensor_spec* spec,
                                                            npu_mem_data_link*& next) {
    const double status = npu_mem_data_node_sep::process_mem_trans_slave(transaction, spec, next);
    if (next == nullptr) {
        return status;
    }
    return transfer_time(*next, transaction, read_outstanding_);
}
