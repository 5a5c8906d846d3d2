#ifndef OZM_NN_TARGET_ELEMENTWISE_OP_H
#define OZM_NN_TARGET_ELEMENTWISE_OP_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

class npu_kernel_eltwise;
class ozm_nn_node;

// Element-wise addition or subtraction of two inputs of one shape. The
// kernel turns the two input scales and the node's coefficients into an
// integer coefficient pair and a bias; this target keeps them as two
// constant tensors and places both inputs, which memory planning puts in
// one region so that they lie close enough for one read channel.
class OZM_NN_EXPORT ozm_nn_target_elementwise_op : public ozm_nn_target_base {
public:
    // The farthest the two inputs may lie apart.
    static constexpr uint32_t max_input_distance = 0x2000000u;
    static constexpr uint32_t max_input_distance_v2 = 0x4000000u;

    ozm_nn_target_elementwise_op(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                 ozm_nn_compiler_internal& context);
    ~ozm_nn_target_elementwise_op() override;

    uint32_t set_static_base_addr(uint8_t* base) override;
    uint32_t set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) override;
    uint32_t generate_data() override;

    uint32_t config_kernel(npu_kernel_eltwise& kernel);
    uint32_t setup_hw_tensors();
    uint32_t input_allocated(uint32_t& size, uint32_t& offset) const;
    uint32_t set_input_allocated(uint32_t size, uint32_t offset);
    // Bytes the producers' activations take together.
    uint32_t input_size_required(uint32_t& size) const;

    // Two inputs of one shape; quantisation is not looked at.
    static bool is_supported_elementwise_op(ozm_nn_node& node);

    ozm_nn_tensor* coeff_tensor() const { return coeff_.get(); }
    ozm_nn_tensor* bias_tensor() const { return bias_.get(); }

protected:
    uint32_t do_process() override;

private:
    npu_kernel_eltwise* eltwise_kernel() const;

    std::unique_ptr<ozm_nn_tensor> coeff_;
    std::unique_ptr<ozm_nn_tensor> bias_;
    uint32_t input_region_size_ = 0;
    uint32_t input_region_offset_ = unset_offset;
};

#endif
