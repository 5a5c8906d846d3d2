#ifndef NPU_PERF_MODEL_H
#define NPU_PERF_MODEL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/npu_perf_result_per_kernel.h"

class npu_kernel;
class npu_mem_model;

// The full search: every tiling candidate of every registered kernel is
// tried, each viable one scored, and the best by compare_perf chosen (of
// equal scores the earlier kernel, and within a kernel the earlier
// candidate). Candidates are numbered across kernels in registration order.
//
// Results point at the kernels and live until the next reset().
class OZM_NN_EXPORT npu_perf_model {
public:
    explicit npu_perf_model(npu_mem_model& mem_model) : mem_model_(mem_model) {}
    virtual ~npu_perf_model();
    npu_perf_model(const npu_perf_model&) = delete;
    npu_perf_model& operator=(const npu_perf_model&) = delete;

    virtual int init();
    // The kernel is not owned.
    virtual int register_kernel(npu_kernel& kernel);
    virtual int run(bool unsigned_input, int forced_index);
    virtual int reset();
    // index < 0: the best result; else the index-th in candidate order (past
    // the end: the last result there is). Null without results.
    virtual const npu_perf_result* get_best(int index) const;
    virtual uint32_t get_candidate_count() const;
    virtual int enable_lut(uint32_t mode);
    virtual int process_kernel(npu_kernel& kernel, int kernel_index);

protected:
    npu_mem_model& mem_model() const { return mem_model_; }
    const std::vector<npu_kernel*>& kernels() const { return kernels_; }
    npu_perf_result_per_kernel& results_of(int kernel_index) { return *results_[kernel_index]; }
    // The full search over every registered kernel.
    int search_all();

private:
    npu_mem_model& mem_model_;
    std::vector<npu_kernel*> kernels_;
    std::vector<std::unique_ptr<npu_perf_result_per_kernel>> results_;
    // Lists a reset released, kept with their storage: the model answers
    // one layer after another, and a table hit should not allocate.
    std::vector<std::unique_ptr<npu_perf_result_per_kernel>> spare_;
    // The storage of the candidates, lent to each kernel that has none for
    // its search and taken back after it: the results keep their own
    // copies of the sets.
    npu_param_space candidates_;
};

#endif
