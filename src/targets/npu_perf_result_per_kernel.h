#ifndef NPU_PERF_RESULT_PER_KERNEL_H
#define NPU_PERF_RESULT_PER_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/npu_perf_result.h"

// The results of one registered kernel, in the order its candidates were
// tried.
class OZM_NN_EXPORT npu_perf_result_per_kernel {
public:
    explicit npu_perf_result_per_kernel(npu_kernel* kernel) : kernel_(kernel) {}
    virtual ~npu_perf_result_per_kernel();

    // -1 (nothing added) when the result is of another kernel, else 0.
    int add_result(const npu_perf_result& result);
    // The same for the result {kernel, params, perf}, built in its place in
    // the list rather than aside and copied.
    int add_result(npu_kernel* kernel, const npu_param_value_set& params, const npu_perf_data& perf) {
        if (kernel != kernel_) {
            return -1;
        }
        results_.emplace_back(kernel, params, perf);
        return 0;
    }
    // The earliest result no later one beats; null when empty.
    const npu_perf_result* get_best() const;
    // The i-th result; past the end, i drops by the result count and the
    // answer is null, so a caller walks the lists in candidate order.
    const npu_perf_result* get_from_index(int& i) const;
    uint32_t get_size() const { return static_cast<uint32_t>(results_.size()); }
    npu_kernel* kernel() const { return kernel_; }
    void reserve(size_t n) { results_.reserve(n); }
    // Empties the list for another kernel; the storage stays for reuse.
    void rebind(npu_kernel* kernel) {
        kernel_ = kernel;
        results_.clear();
    }

private:
    npu_kernel* kernel_;
    std::vector<npu_perf_result> results_;
};

#endif
