#ifndef OZM_NN_TARGET_PRELU_H
#define OZM_NN_TARGET_PRELU_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

class npu_kernel_pool;
class ozm_nn_node;

// A PReLU as a 1x1 pooling pass that also reads one slope per channel: the
// slopes become 16-bit fixed-point coefficients with one power-of-two
// scale, whose exponent the activation record takes as its shift.
class OZM_NN_EXPORT ozm_nn_target_prelu : public ozm_nn_target_base {
public:
    ozm_nn_target_prelu(npu_perf_model& perf_model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    ~ozm_nn_target_prelu() override;

    uint32_t set_static_base_addr(uint8_t* base) override;
    uint32_t generate_data() override;
    // m 0, p the coefficients' fraction bits, k 0.
    uint32_t get_m_p_k(int& m, int& p, int& k, int& bits, float& scale) override;

    uint32_t config_kernel(npu_kernel_pool& kernel);
    uint32_t setup_hw_tensors();
    // The coefficients' scale 2^-shift: as many fraction bits as the
    // largest slope magnitude leaves in 16 signed bits.
    uint32_t calc_coeff_delta(ozm_nn_tensor& slope, float& delta, int& shift);

    // A constant slope tensor of batch 1 on input port 1.
    static bool is_supported_prelu(ozm_nn_node& node);

    ozm_nn_tensor* coeff_tensor() const { return coeff_.get(); }
    int coeff_shift() const { return shift_; }

protected:
    uint32_t do_process() override;

private:
    std::unique_ptr<ozm_nn_tensor> coeff_;
    int shift_ = 0;
};

#endif
