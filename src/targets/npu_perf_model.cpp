#include "targets/npu_perf_model.h"

#include "kernels/npu_kernel.h"
#include "targets/npu_perf_compare.h"

npu_perf_model::~npu_perf_model() = default;

int npu_perf_model::init() { return 0; }

int npu_perf_model::enable_lut(uint32_t) { return 0; }

int npu_perf_model::register_kernel(npu_kernel& kernel) {
    kernels_.push_back(&kernel);
    if (spare_.empty()) {
        results_.push_back(std::make_unique<npu_perf_result_per_kernel>(&kernel));
    } else {
        results_.push_back(std::move(spare_.back()));
        spare_.pop_back();
        results_.back()->rebind(&kernel);
    }
    return 0;
}

int npu_perf_model::reset() {
    kernels_.clear();
    for (std::unique_ptr<npu_perf_result_per_kernel>& list : results_) {
        list->rebind(nullptr);
        spare_.push_back(std::move(list));
    }
    results_.clear();
    return 0;
}

int npu_perf_model::run(bool, int) { return search_all(); }

int npu_perf_model::search_all() {
    for (size_t i = 0; i < kernels_.size(); ++i) {
        process_kernel(*kernels_[i], static_cast<int>(i));
    }
    return 0;
}

int npu_perf_model::process_kernel(npu_kernel& kernel, int kernel_index) {
    npu_perf_result_per_kernel& list = *results_[static_cast<size_t>(kernel_index)];
    const bool borrowed = kernel.borrow_param_storage(candidates_);
    const npu_param_space& space = kernel.get_param_space();
    list.reserve(list.get_size() + space.size());
    for (const npu_param_value_set& set : space) {
        for (const npu_param_value& p : set) {
            kernel.set_param(p.key, p.value);
        }
        if (kernel.initialize(false) != 0) {
            continue;
        }
        list.add_result(&kernel, set, kernel.get_perf(mem_model_));
    }
    if (borrowed) {
        kernel.give_back_param_storage(candidates_);
    }
    return 0;
}

uint32_t npu_perf_model::get_candidate_count() const {
    uint32_t count = 0;
    for (const auto& list : results_) {
        count += list->get_size();
    }
    return count;
}

const npu_perf_result* npu_perf_model::get_best(int index) const {
    if (index < 0) {
        const npu_perf_result* best = nullptr;
        for (const auto& list : results_) {
            const npu_perf_result* candidate = list->get_best();
            if (candidate != nullptr && (best == nullptr || compare_perf(candidate->perf, best->perf) < 0)) {
                best = candidate;
            }
        }
        return best;
    }
    const npu_perf_result* last = nullptr;
    int remaining = index;
    for (const auto& list : results_) {
        const npu_perf_result* hit = list->get_from_index(remaining);
        if (hit != nullptr) {
            return hit;
        }
        if (list->get_size() != 0) {
            int last_index = static_cast<int>(list->get_size()) - 1;
            last = list->get_from_index(last_index);
        }
    }
    return last;
}
