#ifndef OZM_NN_TARGET_SUBKERNEL_BASE_H
#define OZM_NN_TARGET_SUBKERNEL_BASE_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

// Targets whose kernel applies a weight window of its own to every output
// position or phase: the windows are made one after another as 8-bit
// "subkernels", and data conversion rewrites them into "weights", the
// kernel's weight layout, kept with the constant data.
class OZM_NN_EXPORT ozm_nn_target_subkernel_base : public ozm_nn_target_base {
public:
    using ozm_nn_target_base::ozm_nn_target_base;
    ~ozm_nn_target_subkernel_base() override;

    uint32_t set_static_base_addr(uint8_t* base) override;
    // The windows into the weight layout; the weights dumped as
    // "<name>_w.bin" under compile property 7.
    uint32_t generate_data() override;

    // The weights and the output take the kernel's layouts; sizes follow.
    uint32_t setup_hw_tensors();

    ozm_nn_tensor* get_subkernel_tensor() const { return subkernels_.get(); }
    ozm_nn_tensor* get_weights_tensor() const { return weights_.get(); }

protected:
    // Makes the weights tensor (once) and describes one window of
    // window_h x window_w weights per output channel to the kernel.
    uint32_t config_weights(npu_kernel& kernel, int window_h, int window_w);

    std::unique_ptr<ozm_nn_tensor> subkernels_;
    std::unique_ptr<ozm_nn_tensor> weights_;
};

#endif
