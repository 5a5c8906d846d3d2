#include "targets/npu_perf_model_lut.h"

#include "graph/npu_log.h"
#include "kernels/npu_kernel.h"

namespace {

struct lut_mode_row {
    bool global;
    bool local;
};

// Indexed by the mode of enable_lut.
constexpr lut_mode_row kLutModes[] = {
    {true, true},
    {true, false},
    {false, true},
    {false, false},
};
constexpr uint32_t kLutModeCount = sizeof(kLutModes) / sizeof(kLutModes[0]);

bool usable(const std::unique_ptr<npu_hash_table>& table, bool enabled) {
    return enabled && table != nullptr && !table->empty();
}

}  // namespace

npu_perf_model_lut::~npu_perf_model_lut() = default;

int npu_perf_model_lut::init() {
    global_ = std::make_unique<npu_hash_table>();
    return global_->init(false);
}

int npu_perf_model_lut::enable_lut(uint32_t mode) {
    if (mode >= kLutModeCount) {
        npu_log::get_singleton()->print(3, "Invalid lut config: %d!", static_cast<int>(mode));
        return -1;
    }
    global_enabled_ = kLutModes[mode].global;
    local_enabled_ = kLutModes[mode].local;
    return 0;
}

int npu_perf_model_lut::update_local_lut(const npu_lut_param* rows, uint32_t count) {
    local_ = std::make_unique<npu_hash_table>();
    return local_->setup_hashtable(rows, count);
}

const npu_hash_value* npu_perf_model_lut::lookup(const npu_hash_key& key, bool& local) const {
    local = false;
    if (usable(local_, local_enabled_)) {
        if (const npu_hash_value* hit = local_->get_value(key)) {
            local = true;
            return hit;
        }
    }
    if (usable(global_, global_enabled_)) {
        return global_->get_value(key);
    }
    return nullptr;
}

npu_perf_model_lut::hit_outcome npu_perf_model_lut::apply_hit(const npu_hash_value& hit, bool local) {
    const std::vector<npu_kernel*>& list = kernels();
    for (size_t i = 0; i < list.size(); ++i) {
        npu_kernel& kernel = *list[i];
        if (static_cast<uint32_t>(kernel.get_implementation_id()) != hit.implementation_id) {
            continue;
        }
        npu_perf_result result;
        result.kernel = &kernel;
        const uint32_t count = static_cast<uint32_t>(hit.values.size());
        for (uint32_t key = 0; key < count; ++key) {
            result.params.add_value(key, hit.values[key]);
        }
        for (const npu_param_value& p : result.params) {
            kernel.set_param(p.key, p.value);
        }
        // The kernel bounds every stored value in its own checks, so a row
        // from a caller's tuning table is never used unchecked. Such a row
        // is also built once here: code generation comes after memory
        // planning, when a tiling the sections cannot take can no longer be
        // exchanged for another. The built-in rows are the search's own
        // choices.
        if (kernel.initialize(false) != 0 || (local && kernel.try_build() != 0)) {
            npu_log::get_singleton()->print(1, "cached data invalid");
            // The search that follows starts from the kernel as it was made:
            // no value of the refused row may reach its candidates.
            for (uint32_t key = 0; key < npu_param_key_count; ++key) {
                kernel.set_param(key, npu_param_unset);
            }
            return hit_outcome::refused;
        }
        result.perf = kernel.get_perf(mem_model());
        results_of(static_cast<int>(i)).add_result(result);
        return hit_outcome::applied;
    }
    return hit_outcome::no_kernel;
}

int npu_perf_model_lut::run(bool, int forced_index) {
    const std::vector<npu_kernel*>& list = kernels();
    if (list.empty()) {
        return -1;
    }
    npu_kernel& first = *list[0];
    const bool xtiling = first.xtiling_enabled();
    npu_op_info info;
    if (forced_index >= 0 || (!global_enabled_ && !local_enabled_) || first.get_op_info(info) != 0) {
        return search_all();
    }
    bool local = false;
    const npu_hash_value* hit = lookup(npu_hash_key(info), local);
    if (hit != nullptr) {
        const uint32_t slice = hit->values.empty() ? 0 : hit->values[NPU_PARAM_XOUT_SLICE];
        if (!xtiling && !covers_output(slice, info.output[0])) {
            return search_all();
        }
        const hit_outcome outcome = apply_hit(*hit, local);
        if (outcome == hit_outcome::applied) {
            return 0;
        }
        if (outcome == hit_outcome::refused) {
            return search_all();
        }
        // No candidate of the stored implementation: a miss.
    }
    if (npu_log::get_singleton()->level() >= 3) {
        npu_log::get_singleton()->print(3, "%s lut miss!", first.get_name().c_str());
    }
    return search_all();
}
