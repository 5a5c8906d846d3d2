/*
 * Carries position-dependent weights from the plain tensor subkernels_ to weights_, which has the
 * layout the kernel asks for. config_weights creates weights_ before the kernel search,
 * setup_hw_tensors gives it storage afterwards, set_static_base_addr places it and generate_data
 * fills it.
 */
#include "targets/ozm_nn_target_subkernel_base.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_kernel.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

}  // namespace

ozm_nn_target_subkernel_base::~ozm_nn_target_subkernel_base() = default;

uint32_t ozm_nn_target_subkernel_base::config_weights(npu_kernel& kernel, int window_h, int window_w) {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr || subkernels_ == nullptr || out->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_quant& quant = subkernels_->quantization();
    // A tensor from an earlier call is reused.
    if (weights_ == nullptr) {
        weights_ = tensors::make("weights", subkernels_->data_type(), subkernels_->shape(), quant);
        if (weights_ == nullptr) {
            return OZM_NN_STATUS_FAILURE;
        }
    }
    // The kernel is configured with a single window per output channel, not with the full set of
    // windows. This tensor exists for that description and is freed on return.
    tensors::owned tmp =
        tensors::make("tmp_weights", subkernels_->data_type(), {out->shape()[3], window_h, window_w, 1}, quant);
    if (tmp == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    return config_data(kernel, NPU_DATA_WEIGHT, tmp.get());
}

uint32_t ozm_nn_target_subkernel_base::setup_hw_tensors() {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    npu_kernel* kernel = get_kernel();
    npu_data_layout_descriptor weight_layout, out_layout;
    if (out == nullptr || kernel == nullptr || weights_ == nullptr ||
        kernel->get_data_layout(NPU_DATA_WEIGHT, weight_layout) != 0 ||
        kernel->get_data_layout(NPU_DATA_OUTPUT, out_layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The bitwise or runs both setups even if one fails.
    const uint32_t status = setup_tensor_storage(weights_.get(), weight_layout) | setup_tensor_storage(out, out_layout);
    // Both sizes are stored together or not at all.
    if (status == 0) {
        uint32_t s = 0, d = 0;
        if (!tensors::add_aligned(s, weights_->storage().size) || !tensors::add_aligned(d, out->storage().size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        static_size_ = s;
        dynamic_size_ = d;
    }
    return status;
}

uint32_t ozm_nn_target_subkernel_base::set_static_base_addr(uint8_t* base) {
    return tensors::place_static(*this, weights_.get(), NPU_DATA_WEIGHT, base);
}

uint32_t ozm_nn_target_subkernel_base::generate_data() {
    if (subkernels_ == nullptr || weights_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Converting rearranges the values into the layout set up earlier. The optional dump follows
    // it so that it shows the final weights, and it does not affect the status.
    const uint32_t status = ozm_nn_tensor_util::convert(*subkernels_, *weights_);
    tensors::dump_if_asked(context(), *weights_, name() + "_w.bin");
    return status;
}
