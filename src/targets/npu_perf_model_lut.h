#ifndef NPU_PERF_MODEL_LUT_H
#define NPU_PERF_MODEL_LUT_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/npu_hash_table.h"
#include "targets/npu_perf_model.h"

// The compiler's performance model: a layer found in the local table (the
// graph's own tuning rows) or else in the built-in table of the hardware
// version is answered with the stored tiling alone; anything else, and any
// stored tiling the kernel no longer accepts, falls back to the full search.
class OZM_NN_EXPORT npu_perf_model_lut : public npu_perf_model {
public:
    // Modes of enable_lut.
    static constexpr uint32_t lut_both = 0;
    static constexpr uint32_t lut_global_only = 1;
    static constexpr uint32_t lut_local_only = 2;
    static constexpr uint32_t lut_none = 3;

    explicit npu_perf_model_lut(npu_mem_model& mem_model) : npu_perf_model(mem_model) {}
    ~npu_perf_model_lut() override;

    // Builds the global table from the built-in table of npu_hw::VERSION.
    int init() override;
    int run(bool unsigned_input, int forced_index) override;
    // -1 (flags unchanged) for a mode above lut_none.
    int enable_lut(uint32_t mode) override;
    // Replaces the local table with a copy of the rows.
    int update_local_lut(const npu_lut_param* rows, uint32_t count);

    // Whether a stored x slice serves an output of `width` columns without
    // x-tiling: it covers the width, or the width is a whole number of
    // slices. A slice of 0 never does.
    static bool covers_output(uint32_t xout_slice, uint32_t width) {
        return width <= xout_slice || (xout_slice != 0 && width % xout_slice == 0);
    }

    bool global_enabled() const { return global_enabled_; }
    bool local_enabled() const { return local_enabled_; }

private:
    // The table that holds the key, local first; null on a miss. `local`
    // tells whether the caller's table answered.
    const npu_hash_value* lookup(const npu_hash_key& key, bool& local) const;
    enum class hit_outcome { applied, refused, no_kernel };
    // Answers with the stored tiling through the first kernel of the stored
    // implementation. A caller's row must also build.
    hit_outcome apply_hit(const npu_hash_value& hit, bool local);

    std::unique_ptr<npu_hash_table> global_;
    std::unique_ptr<npu_hash_table> local_;
    bool global_enabled_ = true;
    bool local_enabled_ = true;
};

#endif
