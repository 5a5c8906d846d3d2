/*
 * Runs max and average pooling as a per-channel weighted window. do_process picks the kernel,
 * config_kernel describes weights, padding and any constant input to it, and setup_hw_tensors then
 * reads the layouts back from the kernel to size the memory. Later set_static_base_addr and
 * set_dynamic_base_addr place the tensors, and generate_data fills the static ones, so it has to
 * come after placement. input_constant_, found early in do_process, tells the later steps whether
 * the input is a copy kept in static data.
 */
#include "targets/ozm_nn_target_pool.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

// The limit is exclusive: a 45x45 window (2025) passes, while 64x32 (2048) does not.
constexpr int kGlobalPoolArea = 2048;

}  // namespace

ozm_nn_target_pool::ozm_nn_target_pool(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                       ozm_nn_compiler_internal& context)
    : ozm_nn_target_base(perf_model, node, context) {}

ozm_nn_target_pool::~ozm_nn_target_pool() = default;

bool ozm_nn_target_pool::average() const { return node().op_type() == OZM_NN_OP_AVGPOOL; }

bool ozm_nn_target_pool::supports_global_pool(int width, int height) {
    // Widening before the multiplication keeps a large width times height from overflowing int.
    return static_cast<int64_t>(width) * height < kGlobalPoolArea;
}

uint32_t ozm_nn_target_pool::do_process() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    bool constant = false;
    const uint32_t checked = ozm_nn_helper::is_constant_tensor(node(), OZM_NN_PORT_INPUT, 0, constant);
    if (checked != 0) {
        return checked;
    }
    // Stored before config_kernel runs, because that method reads it to decide whether the input
    // needs its own copy.
    input_constant_ = constant;
    std::unique_ptr<npu_ti_kernel> kernel;
    if (node().op_type() == OZM_NN_OP_AVGPOOL) {
        kernel = std::make_unique<npu_ti_kernel_avg_pool>(name(), NPU_OP_AVERAGE_POOL);
    } else if (node().op_type() == OZM_NN_OP_MAXPOOL) {
        kernel = std::make_unique<npu_ti_kernel_max_pool>(name());
    } else {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint32_t status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    // The kernel is configured while this method still owns it. search_one then takes it over, and
    // setup_hw_tensors reaches it through get_kernel(), so the two calls cannot be swapped.
    status = tensors::search_one(*this, std::move(kernel));
    return status != 0 ? status : setup_hw_tensors();
}

uint32_t ozm_nn_target_pool::config_kernel(npu_ti_kernel& kernel) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    // Four dimensions are required because the channel count is read from index 3 below.
    if (in == nullptr || out == nullptr || in->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = setup_in_out(kernel);
    if (status != 0) {
        return status;
    }
    const ozm_nn_prop_container_base& props = node().prop_container();
    const ozm_nn_dims_info& stride = props.stride();
    const ozm_nn_dims_info& window = props.pooling();
    // Both come from the node: a zero stride or window would divide by zero
    // in the averaging factor and the kernel's tiling.
    if (stride.size() < 3 || window.size() < 3 || stride[1] < 1 || stride[2] < 1 || window[1] < 1 ||
        window[2] < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Index 1 holds the height and index 2 the width, for the stride and the window alike.
    const uint32_t stride_x = static_cast<uint32_t>(stride[2]), stride_y = static_cast<uint32_t>(stride[1]);
    kernel.configure_stride(stride_x, stride_y);
    const int window_w = window[2], window_h = window[1];
    // Multiplying in double keeps the window's area from overflowing int. A 2x2 average gives f =
    // 0.25, so a stored weight of 1 stands for 0.25 and 255 for 63.75; max pooling keeps a scale
    // of 1.
    const float f = average() ? static_cast<float>(1.0 / (static_cast<double>(window_w) * window_h)) : 1.0f;
    const ozm_nn_tensor_shape weight_shape = {1, window_h, window_w, in->shape()[3]};
    weights_ = tensors::make("avgpool_coeff", OZM_NN_DATA_UINT8, weight_shape,
                             tensors::fixed_quant(OZM_NN_QUANT_TF8, false, 0.0f, 255.0f * f, f, 0, 255));
    if (weights_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    status = config_data(kernel, NPU_DATA_WEIGHT, weights_.get());
    if (input_constant_) {
        // The copy takes the input's type, shape and quantization here; generate_data writes its
        // values later.
        input_copy_ = tensors::make("input_const", in->data_type(), in->shape(), in->quantization());
        if (input_copy_ == nullptr) {
            return OZM_NN_STATUS_FAILURE;
        }
        status = config_data(kernel, NPU_DATA_INPUT, input_copy_.get());
    }
    if (status != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t pad_x = 0, pad_y = 0;
    npu_padding_type mode = NPU_PADDING_ZERO;
    const uint32_t padded = get_npu_padding(in->shape(), weight_shape, out->shape(), props, stride_x, stride_y,
                                            pad_x, pad_y, mode);
    // Max pooling replaces whatever mode get_npu_padding left here, while average pooling keeps
    // it.
    if (!average()) {
        mode = NPU_PADDING_CUSTOM;
    }
    // When the padding calculation fails the kernel's padding is not configured, and the failure
    // is carried into the returned status.
    if (padded == 0) {
        kernel.configure_padding(pad_x, pad_y, mode);
    }
    status = padded;
    status |= tensors::finish_config(*this, kernel);
    // An input that already has a layout needs the kernel set up for it. A constant input is
    // skipped, since the kernel was given input_copy_ instead.
    if (!input_constant_ && !in->storage().layout.empty()) {
        status |= setup_input_layout(kernel, 0);
    }
    return status;
}

uint32_t ozm_nn_target_pool::setup_hw_tensors() {
    npu_kernel* kernel = get_kernel();
    if (kernel == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = setup_output_tensor(*kernel, 0);
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t static_size = 0;
    // Static space for weights is counted for average pooling only; for max pooling the tensor
    // served to configure the kernel.
    if (average()) {
        npu_data_layout_descriptor layout;
        if (weights_ == nullptr || kernel->get_data_layout(NPU_DATA_WEIGHT, layout) != 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        status |= setup_tensor_storage(weights_.get(), layout);
        if (!tensors::add_aligned(static_size, weights_->storage().size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    // The copy is counted after the weights, the order in which set_static_base_addr places them.
    // The two methods must keep the same order and alignment.
    if (input_constant_) {
        npu_data_layout_descriptor layout;
        if (input_copy_ == nullptr || kernel->get_data_layout(NPU_DATA_INPUT, layout) != 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        status |= setup_tensor_storage(input_copy_.get(), layout);
        if (!tensors::add_aligned(static_size, input_copy_->storage().size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    static_size_ = static_size;
    // dynamic_size_ covers the output alone and is updated only if the steps above succeeded;
    // otherwise it keeps its earlier value.
    if (status == 0) {
        uint32_t dynamic_size = 0;
        if (!tensors::add_aligned(dynamic_size, out->storage().size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        dynamic_size_ = dynamic_size;
    }
    return status;
}

uint32_t ozm_nn_target_pool::set_static_base_addr(uint8_t* base) {
    const uint32_t ready = tensors::ready_to_place(*this);
    if (ready != 0) {
        return ready;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    get_data_offset(static_offset, dynamic_offset);
    uint32_t status = 0;
    uint64_t after_weights = 0;
    if (weights_ != nullptr) {
        status |= tensors::place_static(*this, weights_.get(), NPU_DATA_WEIGHT, base);
        after_weights = tensors::aligned(weights_->storage().size);
    }
    if (input_constant_ && input_copy_ != nullptr) {
        // The copy starts behind the weights: a static offset of 1024 and an aligned weight size
        // of 64 put it at 1088. The sum is made in 64 bits so that it can be checked before it is
        // cut to the 32-bit offset config_mem receives.
        const uint64_t place = uint64_t{static_offset} + after_weights;
        if (place > 0xFFFFFFFEu) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        input_copy_->storage().data = base + place;
        status |= config_mem(*get_kernel(), NPU_DATA_INPUT, input_copy_.get(), static_cast<uint32_t>(place),
                             network_data_buffer);
    }
    return status;
}

uint32_t ozm_nn_target_pool::set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) {
    // Tensors can be moved only once processing is complete.
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    // A constant input lives with the constant data: only the output moves.
    const bool output_only = input_constant_ && input_copy_ != nullptr;
    return ozm_nn_target_base::set_dynamic_base_addr(base, offset, output_only ? 1 : which);
}

uint32_t ozm_nn_target_pool::generate_data() {
    uint32_t status = 0;
    if (average()) {
        // The cast relies on do_process, which creates an npu_ti_kernel_avg_pool for the same op
        // type that average() tests.
        auto* kernel = static_cast<npu_ti_kernel_avg_pool*>(get_kernel());
        if (kernel == nullptr || weights_ == nullptr || weights_->storage().data == nullptr ||
            weights_->storage().size == 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        status = ozm_nn_kernel_status(kernel->customize_weights(weights_->storage().data + weights_->storage().offset));
    }
    if (!input_constant_) {
        return status;
    }
    // The node's input must hold its data and the copy must already be placed, because convert
    // reads the one and writes the other.
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    if (in == nullptr || input_copy_ == nullptr || in->storage().data == nullptr || in->storage().size == 0 ||
        input_copy_->storage().data == nullptr || input_copy_->storage().size == 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return ozm_nn_tensor_util::convert(*in, *input_copy_);
}
