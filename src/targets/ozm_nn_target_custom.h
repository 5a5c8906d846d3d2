#ifndef OZM_NN_TARGET_CUSTOM_H
#define OZM_NN_TARGET_CUSTOM_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

class npu_custom_kernel;

// An operation the accelerator's firmware carries out itself: one custom
// kernel, chosen without a search, whose command block describes the
// node's first input and its output; the operation code is the node's op
// type.
class OZM_NN_EXPORT ozm_nn_target_custom : public ozm_nn_target_base {
public:
    ozm_nn_target_custom(npu_perf_model& perf_model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    ~ozm_nn_target_custom() override;

    virtual uint32_t config_kernel(npu_custom_kernel& kernel);
    virtual uint32_t setup_hw_tensors();
    virtual uint32_t configure_op_params(npu_custom_kernel& kernel, const std::vector<uint32_t>& params);

    uint32_t configure_custom_info(npu_custom_kernel& kernel);
    // The tensor's record in the kernel's command block; role 0 input, 4
    // output.
    uint32_t configure_tensor(ozm_nn_tensor& tensor, npu_custom_kernel& kernel, int role);

protected:
    uint32_t do_process() override;
};

#endif
