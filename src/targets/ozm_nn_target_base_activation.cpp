// The fused activation of a target's node: its cubic approximation and the
// kernel's activation record with the output requantisation.
#include <cmath>
#include <limits>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_kernel.h"
#include "numeric/ozm_nn_cubic_hswish.h"
#include "numeric/ozm_nn_cubic_leakyrelu.h"
#include "numeric/ozm_nn_cubic_sigmoid.h"
#include "numeric/ozm_nn_cubic_swish.h"
#include "numeric/ozm_nn_cubic_tanh.h"
#include "numeric/ozm_nn_helper.h"
#include "targets/ozm_nn_target_base.h"

namespace {

// Nodes without the property count as having no activation; the property is read only after
// is_supported confirms it.
ozm_nn_fused_activation fused_activation_of(ozm_nn_prop_container& props) {
    return props.is_supported(OZM_NN_PROP_FUSED_ACTIVATION) ? props.fused_activation()
                                                            : OZM_NN_ACTIVATION_NONE;
}

// Kernel activation type by fused activation, NONE to LEAKYRELU.
constexpr npu_activation_type kActivationTypes[] = {
    NPU_ACTIVATION_NONE,   // NONE
    NPU_ACTIVATION_RELU,   // RELU
    NPU_ACTIVATION_RELU,   // RELU1
    NPU_ACTIVATION_RELU,   // RELU6
    NPU_ACTIVATION_CUBIC,  // TANH
    NPU_ACTIVATION_CUBIC,  // SIGMOID
    NPU_ACTIVATION_PRELU,  // PRELU
    NPU_ACTIVATION_NONE,   // CLAMP
    NPU_ACTIVATION_CUBIC,  // SWISH
    NPU_ACTIVATION_CUBIC,  // HSWISH
    NPU_ACTIVATION_CUBIC,  // LEAKYRELU
};
// The table is indexed by the enum value itself, so its order must follow ozm_nn_fused_activation.
// This count is the bound setup_activation checks before indexing.
constexpr uint32_t kActivationCount = sizeof(kActivationTypes) / sizeof(kActivationTypes[0]);

// The approximation of a cubic activation; null for every other one.
ozm_nn_cubic_base* make_cubic(ozm_nn_fused_activation activation, ozm_nn_prop_container& props) {
    // The caller owns the returned object. These cases have to match the CUBIC rows of
    // kActivationTypes, because setup_activation fills the cubic record only when both agree.
    switch (activation) {
        case OZM_NN_ACTIVATION_TANH:
            return new ozm_nn_cubic_tanh();
        case OZM_NN_ACTIVATION_SIGMOID:
            return new ozm_nn_cubic_sigmoid();
        case OZM_NN_ACTIVATION_SWISH:
            return new ozm_nn_cubic_swish();
        case OZM_NN_ACTIVATION_HSWISH:
            return new ozm_nn_cubic_hswish();
        case OZM_NN_ACTIVATION_LEAKYRELU:
            return new ozm_nn_cubic_leakyrelu(props.leakyrelu_alpha());
        default:
            return nullptr;
    }
}

}  // namespace

// Feeds the approximation its output quantisation, then its input range and accumulator, and
// generates it last from all of these. set_accumulator has to run before this, since acc_scale_
// and acc_bits_ are passed on as they stand. A node without a cubic activation succeeds with
// nothing done.
uint32_t ozm_nn_target_base::setup_cubic() {
    ozm_nn_prop_container& props = node().prop_container();
    const ozm_nn_fused_activation activation = fused_activation_of(props);
    // A second call reuses the existing object and only refreshes its inputs, so the activation
    // kind and the leaky slope stay those of the first call.
    if (cubic_ == nullptr) {
        cubic_.reset(make_cubic(activation, props));
    }
    if (cubic_ == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr) {
        ozm_nn_logging::error("cubic approximation initialization failed: quantization info missing.");
        return OZM_NN_STATUS_CUBIC_INPUT;
    }
    const ozm_nn_quant& q = out->quantization();
    if (q.type != OZM_NN_QUANT_TF8 && q.type != OZM_NN_QUANT_TF16) {
        ozm_nn_logging::error("cubic approximation initialization failed: quantization format not supported.");
        return OZM_NN_STATUS_CUBIC_INPUT;
    }
    cubic_->set_output_info(q.min, q.max, q.scale, q.offset, q.type == OZM_NN_QUANT_TF8 ? 8 : 16, q.is_signed);
    // The inverted pair 1 and -1 marks a range that was not given. An inverted range from the
    // property is treated the same way and replaced by a speculated one, while equal bounds count
    // as a real range.
    float min = 1.0f;
    float max = -1.0f;
    if (props.is_supported(OZM_NN_PROP_CUBIC_INPUT_RANGE)) {
        min = props.cubic_input_range().lower;
        max = props.cubic_input_range().upper;
    }
    if (min > max) {
        cubic_->speculate_input_range(&min, &max);
    }
    cubic_->set_input_info(min, max, acc_scale_, acc_bits_);
    return cubic_->generate();
}

// A cubic activation supplies its own m, p and k; otherwise they are calculated from the
// accumulator's scale to the output's quantisation. So setup_cubic must come first when the
// activation is cubic.
uint32_t ozm_nn_target_base::get_m_p_k(int& m, int& p, int& k, int& bits, float& scale) {
    uint32_t status = OZM_NN_STATUS_OK;
    if (cubic_ != nullptr) {
        status = cubic_->get_m_p_k(&m, &p, &k);
    } else {
        ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
        // acc_bits_ starts at -1, so this also refuses a target whose accumulator was never set.
        // The return leaves all the results untouched.
        if (out == nullptr || acc_bits_ < 1) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_quant acc;
        // A width of 16 selects TF16; any other positive width, such as 32, is treated as TF32.
        acc.type = acc_bits_ == 16 ? OZM_NN_QUANT_TF16 : OZM_NN_QUANT_TF32;
        acc.min = std::numeric_limits<float>::quiet_NaN();
        acc.max = std::numeric_limits<float>::quiet_NaN();
        acc.is_signed = true;
        acc.offset = 0;
        acc.scale = acc_scale_;
        ozm_nn_quant::kind_range(acc.type, true, acc.qmin, acc.qmax);
        status = ozm_nn_helper::calculate_mpk(acc, out->quantization(), m, p, k);
    }
    bits = acc_bits_;
    scale = acc_scale_;
    return status;
}

uint32_t ozm_nn_target_base::setup_activation(npu_kernel& kernel) {
    const uint32_t cubic_status = setup_cubic();
    // Zeroed because get_m_p_k can return early without writing them, and the record below is
    // filled from them regardless.
    int m = 0, p = 0, k = 0, bits = 0;
    float scale = 0.0f;
    const uint32_t mpk_status = get_m_p_k(m, p, k, bits, scale);
    const ozm_nn_fused_activation activation = fused_activation_of(node().prop_container());
    // The unsigned cast lets one comparison reject negative values as well as those past the end
    // of the table.
    if (static_cast<uint32_t>(activation) >= kActivationCount) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    npu_activation_descriptor record;
    record.type = kActivationTypes[activation];
    record.m = static_cast<uint32_t>(m);
    record.p = static_cast<uint32_t>(p);
    record.k = static_cast<uint32_t>(k);
    if (record.type == NPU_ACTIVATION_CUBIC && cubic_ != nullptr) {
        cubic_->get_npu_cubic_descriptor(&record.cubic);
    }
    kernel.configure_activation_data(record);
    // A failure in either step does not stop the kernel from being configured; it shows only in
    // this combined status.
    return cubic_status | mpk_status;
}
