#include "targets/ozm_nn_target_depthwise_conv.h"

#include <memory>
#include <new>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "numeric/ozm_nn_helper.h"

uint32_t ozm_nn_target_depthwise_conv::do_process() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::vector<std::unique_ptr<npu_kernel>> candidates;
    candidates.emplace_back(new (std::nothrow) npu_ti_kernel_depthwise_conv(name()));
    const uint32_t status = config_kernel(candidates.front().get());
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    return choose(candidates);
}

uint32_t ozm_nn_target_depthwise_conv::config_kernel(npu_kernel* kernel) {
    if (kernel == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return configure({kernel});
}

// The kernel's biases are 32-bit words it scales in place.
uint32_t ozm_nn_target_depthwise_conv::check_accumulator(int bits) const {
    return bits == 32 ? OZM_NN_STATUS_OK : OZM_NN_STATUS_INVALID_ARGUMENT;
}

void ozm_nn_target_depthwise_conv::configure_window(npu_kernel& kernel, uint32_t stride_x, uint32_t stride_y,
                                                    uint32_t pad_x, uint32_t pad_y, npu_padding_type mode) {
    auto* ti = dynamic_cast<npu_ti_kernel*>(&kernel);
    if (ti == nullptr) {
        ozm_nn_target_conv2d::configure_window(kernel, stride_x, stride_y, pad_x, pad_y, mode);
        return;
    }
    ti->configure_stride(stride_x, stride_y);
    const ozm_nn_dims_info& dilation = node().prop_container().dilation();
    ti->configure_dilation(dilation.size() > 2 ? static_cast<uint32_t>(dilation[2]) : 1,
                           dilation.size() > 1 ? static_cast<uint32_t>(dilation[1]) : 1);
    ti->configure_padding(pad_x, pad_y, mode);
}

uint32_t ozm_nn_target_depthwise_conv::generate_data() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr || hw_bias() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t status = convert_constants();
    auto* kernel = dynamic_cast<npu_ti_kernel_depthwise_conv*>(get_kernel());
    uint8_t* biases = hw_bias()->storage().data;
    if (kernel == nullptr || biases == nullptr) {
        return status | OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return status | (kernel->customize_biases(biases + hw_bias()->storage().offset) == 0
                         ? OZM_NN_STATUS_OK
                         : OZM_NN_STATUS_INVALID_ARGUMENT);
}

bool ozm_nn_target_depthwise_conv::is_supported_depthwise_conv(ozm_nn_node& node) {
    if (node.port_count(OZM_NN_PORT_INPUT) < 2) {
        return false;
    }
    ozm_nn_tensor* weights = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 1);
    // The multiplier: the kernel computes one output channel per input
    // channel.
    return weights != nullptr && weights->shape().size() == 4 && weights->shape()[3] == 1;
}
