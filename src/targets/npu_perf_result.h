#ifndef NPU_PERF_RESULT_H
#define NPU_PERF_RESULT_H

#include "kernels/npu_param_value_set.h"
#include "kernels/npu_perf_data.h"

class npu_kernel;

// One tried tiling candidate: the kernel (not owned), the candidate's
// (key, value) pairs in the order of its set, and the kernel's score.
struct npu_perf_result {
    npu_perf_result() = default;
    // A result of the kernel's score for the candidate `p`, built where it
    // is kept.
    npu_perf_result(npu_kernel* k, const npu_param_value_set& p, const npu_perf_data& d)
        : kernel(k), params(p), perf(d) {}

    npu_kernel* kernel = nullptr;
    npu_param_value_set params;
    npu_perf_data perf{};
};

#endif
