#ifndef OZM_NN_TARGET_POOL_H
#define OZM_NN_TARGET_POOL_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

class npu_ti_kernel;

// Max and average pooling on the per-channel kernels, which run a pool as
// a weighted window: an 8-bit weight tensor of the window's shape whose
// scale is the averaging factor. A constant input is copied into a tensor
// of this target's own, kept with the constant data.
class OZM_NN_EXPORT ozm_nn_target_pool : public ozm_nn_target_base {
public:
    ozm_nn_target_pool(npu_perf_model& perf_model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    ~ozm_nn_target_pool() override;

    uint32_t set_static_base_addr(uint8_t* base) override;
    uint32_t set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) override;
    uint32_t generate_data() override;

    uint32_t config_kernel(npu_ti_kernel& kernel);
    uint32_t setup_hw_tensors();

    // Windows whose area the kernels take in one pass.
    static bool supports_global_pool(int width, int height);

    ozm_nn_tensor* weight_tensor() const { return weights_.get(); }
    ozm_nn_tensor* input_copy() const { return input_copy_.get(); }

protected:
    uint32_t do_process() override;

private:
    bool average() const;

    std::unique_ptr<ozm_nn_tensor> weights_;
    std::unique_ptr<ozm_nn_tensor> input_copy_;
    bool input_constant_ = false;
};

#endif
