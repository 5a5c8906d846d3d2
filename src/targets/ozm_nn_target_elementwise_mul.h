#ifndef OZM_NN_TARGET_ELEMENTWISE_MUL_H
#define OZM_NN_TARGET_ELEMENTWISE_MUL_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

class npu_kernel_eltwise_mul;

// Element-wise product of two inputs of one shape, either of which may be
// a constant: a constant input is copied, in the layout the kernel reads
// it, into a tensor of this target's own kept with the constant data.
class OZM_NN_EXPORT ozm_nn_target_elementwise_mul : public ozm_nn_target_base {
public:
    ozm_nn_target_elementwise_mul(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                  ozm_nn_compiler_internal& context);
    ~ozm_nn_target_elementwise_mul() override;

    uint32_t set_static_base_addr(uint8_t* base) override;
    uint32_t set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) override;
    uint32_t generate_data() override;

    uint32_t config_kernel(npu_kernel_eltwise_mul& kernel);
    uint32_t setup_output_tensor();
    uint32_t setup_const_tensor();
    uint32_t setup_input_tensor();

    // The copy of a constant input; null for an activation.
    ozm_nn_tensor* const_copy(int index) const { return copies_[index & 1].get(); }

protected:
    uint32_t do_process() override;

private:
    bool constant_[2] = {false, false};
    std::unique_ptr<ozm_nn_tensor> copies_[2];
};

#endif
