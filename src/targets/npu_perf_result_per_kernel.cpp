#include "targets/npu_perf_result_per_kernel.h"

#include "targets/npu_perf_compare.h"

npu_perf_result_per_kernel::~npu_perf_result_per_kernel() = default;

int npu_perf_result_per_kernel::add_result(const npu_perf_result& result) {
    return add_result(result.kernel, result.params, result.perf);
}

const npu_perf_result* npu_perf_result_per_kernel::get_best() const {
    if (results_.empty()) {
        return nullptr;
    }
    const npu_perf_result* best = &results_[0];
    for (size_t i = 1; i < results_.size(); ++i) {
        if (compare_perf(results_[i].perf, best->perf) < 0) {
            best = &results_[i];
        }
    }
    return best;
}

const npu_perf_result* npu_perf_result_per_kernel::get_from_index(int& i) const {
    if (i >= 0 && static_cast<size_t>(i) < results_.size()) {
        return &results_[static_cast<size_t>(i)];
    }
    i -= static_cast<int>(results_.size());
    return nullptr;
}
