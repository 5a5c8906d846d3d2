#include "targets/ozm_nn_target_conv2d.h"

#include <new>
#include <string>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "kernels/npu_kernel.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "kernels/npu_kernel_conv_loopc_tnti_kxky.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "targets/ozm_nn_compiler_internal.h"

namespace {

using kernel_maker = npu_kernel* (*)(const std::string& name);

template <typename Kernel>
npu_kernel* make_kernel(const std::string& name) {
    return new (std::nothrow) Kernel(name);
}

// One candidate of the image-major path: the bit of compile property 17
// that enables it, whether a producer feeding other nodes rules it out,
// and its maker.
struct txtn_candidate_row {
    uint32_t property_bit;
    bool needs_single_consumer;
    kernel_maker make;
};

constexpr txtn_candidate_row kTxtnCandidates[] = {
    {1u << 0, false, &make_kernel<npu_kernel_conv_loopc_txtn>},
    {1u << 1, true, &make_kernel<npu_kernel_conv_loopc_txtn_xtiling>},
};

// The channel-major candidates, in the order the search numbers them.
constexpr kernel_maker kTntiCandidates[] = {
    &make_kernel<npu_kernel_conv_loopb_tnti>,
    &make_kernel<npu_kernel_conv_loopc_tnti_kxky>,
};

// Weight volumes and pitches the image-major kernels hold in their buffers.
constexpr int32_t kTxtnMaxInputChannels = 15;
constexpr int32_t kTxtnMaxStrideX = 3;
constexpr int32_t kTxtnMaxWeightVolume = 16384;
constexpr int32_t kTxtnMaxSharedInputBytes = 32768;

constexpr int32_t ceil32(int32_t v) { return (v + 31) / 32; }

// Shape sizes and property entries read by index; false when the list is
// too short to hold the index.
bool entry(const std::vector<int32_t>& list, size_t index, int32_t& value) {
    if (index >= list.size()) {
        return false;
    }
    value = list[index];
    return true;
}

bool is_per_channel_kind(ozm_nn_quant_type kind) {
    return kind == OZM_NN_QUANT_TF8_PER_CHAN || kind == OZM_NN_QUANT_TF16_PER_CHAN ||
           kind == OZM_NN_QUANT_TF32_PER_CHAN;
}

// The input is channel-major when its innermost stored dimension is the
// depth.
bool is_channel_major(const ozm_nn_tensor& input) {
    const ozm_nn_data_layout& layout = input.storage().layout;
    return !layout.empty() && layout.front().dim == 3;
}

ozm_nn_tensor* tensor_of(ozm_nn_node& node, ozm_nn_port_type type, int index) {
    return ozm_nn_helper::get_tensor(node, type, index);
}

}  // namespace

ozm_nn_target_conv2d::ozm_nn_target_conv2d(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                           ozm_nn_compiler_internal& context)
    : ozm_nn_target_base(perf_model, node, context) {}

// The hardware weights go first, then the biases, then the base part.
ozm_nn_target_conv2d::~ozm_nn_target_conv2d() {
    hw_weights_.reset();
    hw_bias_.reset();
}

uint32_t ozm_nn_target_conv2d::aligned_size(const ozm_nn_tensor* tensor) {
    const uint64_t a = OZM_NN_HW_MEM_ALIGNMENT;
    if (tensor == nullptr || a == 0) {
        return 0;
    }
    return static_cast<uint32_t>((uint64_t{tensor->storage().size} + a - 1) / a * a);
}

bool ozm_nn_target_conv2d::parent_has_multiple_consumer(ozm_nn_node_base& node) {
    auto* producer = static_cast<ozm_nn_node_base*>(ozm_nn_helper::get_connected_node(node, OZM_NN_PORT_INPUT, 0));
    return producer != nullptr && producer->children().size() > 1;
}

bool ozm_nn_target_conv2d::will_use_txtn_kernel(ozm_nn_node_base& node) {
    if (node.op_type() != OZM_NN_OP_CONV2D && node.op_type() != OZM_NN_OP_FULLY_CONNECTED) {
        return false;
    }
    ozm_nn_tensor* out = tensor_of(node, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* weights = node.port_count(OZM_NN_PORT_INPUT) >= 2 ? tensor_of(node, OZM_NN_PORT_INPUT, 1) : nullptr;
    if (out == nullptr || weights == nullptr) {
        return false;
    }
    int32_t w_out = 0, no = 0, ky = 0, kx = 0, ni = 0;
    const ozm_nn_tensor_shape& w = weights->shape();
    if (!entry(out->shape(), 2, w_out) || !entry(w, 0, no) || !entry(w, 1, ky) || !entry(w, 2, kx) ||
        !entry(w, 3, ni)) {
        return false;
    }
    // A producer that also feeds other nodes keeps its whole output in the
    // input buffer the kernel shares with the weights.
    if (parent_has_multiple_consumer(node) &&
        int64_t{no} * 4 + int64_t{ceil32(w_out)} * 1024 > kTxtnMaxSharedInputBytes) {
        return false;
    }
    int32_t stride_x = 0;
    if (ni > kTxtnMaxInputChannels || !entry(node.prop_container().stride(), 2, stride_x) ||
        stride_x > kTxtnMaxStrideX) {
        return false;
    }
    bool fed_by_input = false;
    for (ozm_nn_node_base* parent : node.parents()) {
        if (parent != nullptr && parent->type() == OZM_NN_NODE_INPUT) {
            fed_by_input = true;
            break;
        }
    }
    return fed_by_input &&
           int64_t{kx} * ky * ni * (int64_t{ceil32(no)} * 32) <= kTxtnMaxWeightVolume;
}

uint32_t ozm_nn_target_conv2d::do_process() {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    if (in == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t p17 = context().get_compiling_option(OZM_NN_COMPILE_PROP_TXTN_KERNELS);
    const bool txtn = will_use_txtn_kernel(node());
    std::vector<std::unique_ptr<npu_kernel>> candidates;
    if (!is_channel_major(*in) && p17 != 0 && txtn) {
        for (const txtn_candidate_row& row : kTxtnCandidates) {
            if ((p17 & row.property_bit) == 0 ||
                (row.needs_single_consumer && parent_has_multiple_consumer(node()))) {
                continue;
            }
            candidates.emplace_back(row.make(name()));
        }
    } else {
        for (kernel_maker make : kTntiCandidates) {
            candidates.emplace_back(make(name()));
        }
    }
    const uint32_t status = config_kernel(candidates);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    return choose(candidates);
}

uint32_t ozm_nn_target_conv2d::choose(std::vector<std::unique_ptr<npu_kernel>>& candidates) {
    const uint32_t status = find_best_kernel(candidates);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    return setup_hw_tensors();
}

uint32_t ozm_nn_target_conv2d::config_kernel(std::vector<std::unique_ptr<npu_kernel>>& candidates) {
    std::vector<npu_kernel*> kernels;
    for (const std::unique_ptr<npu_kernel>& candidate : candidates) {
        // A candidate that could not be made is as good as none.
        if (candidate == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        kernels.push_back(candidate.get());
    }
    if (kernels.empty()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return configure(kernels);
}

uint32_t ozm_nn_target_conv2d::make_hw_weights(ozm_nn_tensor& weights, uint32_t& quant_status) {
    quant_status = OZM_NN_STATUS_OK;
    if (hw_weights_ != nullptr) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_quant quant = weights.quantization();
    ozm_nn_data_type type = weights.data_type();
    if (is_per_channel_kind(quant.type)) {
        ozm_nn_quant per_tensor;
        quant_status = ozm_nn_helper::channel_to_tensor_quant(weights.quantization(), per_tensor, false);
        if (per_tensor.type == OZM_NN_QUANT_TF8) {
            type = OZM_NN_DATA_INT8;
        } else if (per_tensor.type == OZM_NN_QUANT_TF16) {
            type = OZM_NN_DATA_INT16;
        } else {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        quant = per_tensor;
    }
    hw_weights_.reset(ozm_nn_factory::get().create_tensor(weights.name(), type, weights.shape(), quant));
    if (hw_weights_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    hw_weights_->set_kwyf_status(weights.kwyf_status());
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_conv2d::make_hw_bias(ozm_nn_tensor& bias) {
    if (hw_bias_ != nullptr) {
        return OZM_NN_STATUS_OK;
    }
    const bool narrow = acc_bits() == 16;
    ozm_nn_quant quant = bias.quantization();
    quant.type = narrow ? OZM_NN_QUANT_TF16 : OZM_NN_QUANT_TF32;
    quant.offset = 0;
    quant.scale = acc_scale();
    ozm_nn_quant::kind_range(quant.type, quant.is_signed, quant.qmin, quant.qmax);
    hw_bias_.reset(ozm_nn_factory::get().create_tensor(bias.name(), narrow ? OZM_NN_DATA_INT16 : OZM_NN_DATA_INT32,
                                                       bias.shape(), quant));
    if (hw_bias_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    hw_bias_->set_kwyf_status(bias.kwyf_status());
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_conv2d::check_accumulator(int) const { return OZM_NN_STATUS_OK; }

void ozm_nn_target_conv2d::configure_window(npu_kernel& kernel, uint32_t stride_x, uint32_t stride_y,
                                            uint32_t pad_x, uint32_t pad_y, npu_padding_type mode) {
    kernel.configure_stride(stride_x, stride_y);
    kernel.configure_padding(pad_x, pad_y, mode);
}

uint32_t ozm_nn_target_conv2d::configure(const std::vector<npu_kernel*>& candidates) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* weights = port_tensor(OZM_NN_PORT_INPUT, 1);
    ozm_nn_tensor* bias = port_tensor(OZM_NN_PORT_INPUT, 2);
    if (in == nullptr || out == nullptr || weights == nullptr || bias == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t quant_status = OZM_NN_STATUS_OK;
    uint32_t status = make_hw_weights(*weights, quant_status);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    status = quant_status;
    for (npu_kernel* k : candidates) {
        status |= setup_in_out(*k) | config_data(*k, NPU_DATA_WEIGHT, hw_weights_.get());
    }
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    int bits = -1;
    float scale = 1.0f;
    status = candidates.front()->accumulator_info(bits, scale) == 0 ? OZM_NN_STATUS_OK
                                                                     : OZM_NN_STATUS_INVALID_ARGUMENT;
    set_accumulator(bits, scale);
    const uint32_t accepted = check_accumulator(bits);
    if (accepted != OZM_NN_STATUS_OK) {
        return accepted;
    }
    const uint32_t made = make_hw_bias(*bias);
    if (made != OZM_NN_STATUS_OK) {
        return made;
    }
    for (npu_kernel* k : candidates) {
        status |= config_data(*k, NPU_DATA_BIAS, hw_bias_.get());
    }
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    const ozm_nn_prop_container& props = node().prop_container();
    int32_t stride_x = 0, stride_y = 0;
    if (!entry(props.stride(), 2, stride_x) || !entry(props.stride(), 1, stride_y)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t pad_x = 0, pad_y = 0;
    npu_padding_type mode = NPU_PADDING_ZERO;
    status = get_npu_padding(in->shape(), weights->shape(), out->shape(), props, static_cast<uint32_t>(stride_x),
                             static_cast<uint32_t>(stride_y), pad_x, pad_y, mode);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    const bool has_layout = !in->storage().layout.empty();
    for (npu_kernel* k : candidates) {
        configure_window(*k, static_cast<uint32_t>(stride_x), static_cast<uint32_t>(stride_y), pad_x, pad_y, mode);
        status |= setup_activation(*k);
        k->set_algo_config(NPU_ALGO_CONFIG_0, 1);
        k->set_algo_config(NPU_ALGO_CONFIG_1, 0);
        if (has_layout) {
            status |= setup_input_layout(*k, 0);
        }
    }
    return status;
}

uint32_t ozm_nn_target_conv2d::setup_hw_tensors() {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    npu_kernel* kernel = get_kernel();
    if (out == nullptr || kernel == nullptr || hw_weights_ == nullptr || hw_bias_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    npu_data_layout_descriptor weight_layout, bias_layout, out_layout;
    if (kernel->get_data_layout(NPU_DATA_WEIGHT, weight_layout) != 0 ||
        kernel->get_data_layout(NPU_DATA_BIAS, bias_layout) != 0 ||
        kernel->get_data_layout(NPU_DATA_OUTPUT, out_layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t status = setup_tensor_storage(hw_weights_.get(), weight_layout) |
                            setup_tensor_storage(hw_bias_.get(), bias_layout) |
                            setup_tensor_storage(out, out_layout);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    const uint64_t static_size = uint64_t{aligned_size(hw_weights_.get())} + aligned_size(hw_bias_.get());
    if (static_size > ozm_nn_checked_size::kU32Limit) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    static_size_ = static_cast<uint32_t>(static_size);
    dynamic_size_ = aligned_size(out);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_conv2d::set_static_base_addr(uint8_t* base) {
    npu_kernel* kernel = get_kernel();
    if (kernel == nullptr || hw_bias_ == nullptr || hw_weights_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    get_data_offset(static_offset, dynamic_offset);
    const uint64_t weights_at = uint64_t{static_offset} + aligned_size(hw_bias_.get());
    if (static_offset == unset_offset || weights_at >= unset_offset) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    hw_bias_->storage().data = base == nullptr ? nullptr : base + static_offset;
    hw_weights_->storage().data = base == nullptr ? nullptr : base + weights_at;
    return config_mem(*kernel, NPU_DATA_BIAS, hw_bias_.get(), static_offset, 0) |
           config_mem(*kernel, NPU_DATA_WEIGHT, hw_weights_.get(), static_cast<uint32_t>(weights_at), 0);
}

uint32_t ozm_nn_target_conv2d::convert_constants() {
    ozm_nn_tensor* weights = port_tensor(OZM_NN_PORT_INPUT, 1);
    ozm_nn_tensor* bias = port_tensor(OZM_NN_PORT_INPUT, 2);
    if (node().port_count(OZM_NN_PORT_INPUT) < 3 || weights == nullptr || bias == nullptr ||
        hw_weights_ == nullptr || hw_bias_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t status = ozm_nn_tensor_util::convert(*bias, *hw_bias_) |
                            ozm_nn_tensor_util::convert(*weights, *hw_weights_);
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_DUMP_TARGET_DATA) != 0) {
        const ozm_nn_tensor* dumps[] = {weights, bias, hw_weights_.get(), hw_bias_.get()};
        const char* suffixes[] = {"_w_o.bin", "_b_o.bin", "_w.bin", "_b.bin"};
        for (size_t i = 0; i < 4; ++i) {
            const auto* t = dynamic_cast<const ozm_nn_tensor_base*>(dumps[i]);
            if (t != nullptr) {
                t->dump_data(name() + suffixes[i]);
            }
        }
    }
    return status;
}

uint32_t ozm_nn_target_conv2d::generate_data() { return convert_constants(); }

bool ozm_nn_target_conv2d::is_supported_conv(ozm_nn_node& node) {
    const ozm_nn_prop_container& props = node.prop_container();
    int32_t dil_x = 0, dil_y = 0;
    if (!entry(props.dilation(), 2, dil_x) || !entry(props.dilation(), 1, dil_y) || dil_x != 1 || dil_y != 1) {
        return false;
    }
    if (node.port_count(OZM_NN_PORT_INPUT) < 2) {
        return false;
    }
    ozm_nn_tensor* in = tensor_of(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* weights = tensor_of(node, OZM_NN_PORT_INPUT, 1);
    int32_t h_in = 0, w_in = 0, ky = 0, kx = 0;
    if (in == nullptr || weights == nullptr || !entry(in->shape(), 1, h_in) || !entry(in->shape(), 2, w_in) ||
        !entry(weights->shape(), 1, ky) || !entry(weights->shape(), 2, kx)) {
        return false;
    }
    return int64_t{ky} - h_in <= 15 && int64_t{kx} - w_in <= 15 && props.group() <= 1 &&
           is_supported_data_size(*weights, 0);
}

bool ozm_nn_target_conv2d::is_supported_fully_connected(ozm_nn_node& node) {
    if (node.port_count(OZM_NN_PORT_INPUT) < 2) {
        return false;
    }
    ozm_nn_tensor* weights = tensor_of(node, OZM_NN_PORT_INPUT, 1);
    const ozm_nn_prop_container& props = node.prop_container();
    int32_t dil_x = 0, dil_y = 0;
    return weights != nullptr && entry(props.dilation(), 2, dil_x) && entry(props.dilation(), 1, dil_y) &&
           dil_x == 1 && dil_y == 1 && is_supported_data_size(*weights, 0);
}
