/*
 * Configures one depthwise kernel through the convolution target's shared steps and adds handling
 * for biases that the kernel scales in place. Before the search, the bias is converted into a
 * temporary buffer so that the kernel knows the extreme codes and can refuse tilings that would
 * overflow 32 bits. generate_data later performs the real conversion and then has the chosen
 * kernel scale the stored words.
 */
#include "targets/ozm_nn_target_depthwise_conv.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_tensor_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "runtime/wyx_log.h"

uint32_t ozm_nn_target_depthwise_conv::do_process() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::vector<std::unique_ptr<npu_kernel>> candidates;
    // The vector owns the kernel and the raw pointer is kept for the type-specific calls. A failed
    // allocation yields null, which config_kernel rejects before the pointer is dereferenced.
    auto* kernel = new (std::nothrow) npu_ti_kernel_depthwise_conv(name());
    candidates.emplace_back(kernel);
    uint32_t status = config_kernel(kernel);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    bias_extremes codes;
    // Has to follow config_kernel, because find_bias_codes needs the hardware bias tensor and its
    // quantisation.
    status = find_bias_codes(codes);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    kernel->configure_bias_codes(codes.lowest, codes.highest);
    // Read before choose, which receives the candidate list and may take or release the kernel;
    // the diagnosis below therefore uses only this saved value and static calls.
    const uint32_t lanes = kernel->scaled_lanes();
    status = choose(candidates);
    if (status != OZM_NN_STATUS_OK) {
        // The search's own message goes to the compiler's log only; a
        // layer no tiling can take because of its biases says why where
        // prepare's caller sees it.
        const bool high = !npu_ti_kernel_depthwise_conv::scaled_bias_fits(codes.highest, lanes);
        // The high code is reported first if both extremes overflow. For example, code 100000000
        // scaled by 32 is 3200000000, above the 32-bit limit of 2147483647; the message computes
        // the product in 64 bits for that reason.
        if (high || !npu_ti_kernel_depthwise_conv::scaled_bias_fits(codes.lowest, lanes)) {
            const int32_t code = high ? codes.highest : codes.lowest;
            char text[256];
            std::snprintf(text, sizeof text,
                          "Error: depthwise layer %s: its bias %g in channel %u (code %d), which a tiling outside "
                          "the 16-lane mode scales by %u to %lld, does not fit 32 bits, and no 16-lane tiling takes "
                          "the layer",
                          name().c_str(), static_cast<double>(code) * hw_bias()->quantization().scale,
                          high ? codes.highest_channel : codes.lowest_channel, code, lanes,
                          static_cast<long long>(int64_t{code} * lanes));
            ozm_nn_logging::error(std::string(text));
            // The text goes through a %s format because the layer name in it could contain percent
            // signs.
            WYX_LOGE(nullptr, "%s", text);
        }
    }
    return status;
}

uint32_t ozm_nn_target_depthwise_conv::find_bias_codes(bias_extremes& codes) const {
    ozm_nn_tensor* bias = port_tensor(OZM_NN_PORT_INPUT, 2);
    if (bias == nullptr || hw_bias() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The codes as the data conversion will write them: one 32-bit word a
    // channel, in a layout of one entry as the hardware biases have.
    int count_int = 0;
    if (ozm_nn_helper::get_tensor_elems(*bias, count_int) != OZM_NN_STATUS_OK || count_int < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor_shape& shape = bias->shape();
    const uint32_t count = static_cast<uint32_t>(count_int);
    std::vector<uint8_t> words(size_t{count} * 4);
    // The temporary tensor borrows the words buffer and uses the hardware bias's quantisation, so
    // its codes match what will be stored.
    ozm_nn_tensor_base converted(bias->name(), OZM_NN_DATA_INT32, shape, hw_bias()->quantization());
    ozm_nn_data_storage& s = converted.storage();
    s.data = words.data();
    s.offset = 0;
    s.size = count * 4;
    s.layout = {{OZM_NN_DIM_DEPTH, 0, count, count}};
    const uint32_t status = ozm_nn_tensor_util::convert(*bias, converted);
    s.data = nullptr;  // the words are this function's
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    // Both extremes start at 0, so the range always includes 0. Codes 5, 9 and 7 give lowest 0
    // with channel 0, and highest 9 with channel 1. On equal codes the first channel is kept.
    codes = bias_extremes{};
    for (uint32_t i = 0; i < count; ++i) {
        int32_t code;
        std::memcpy(&code, words.data() + 4 * size_t{i}, 4);
        if (code < codes.lowest) {
            codes.lowest = code;
            codes.lowest_channel = i;
        }
        if (code > codes.highest) {
            codes.highest = code;
            codes.highest_channel = i;
        }
    }
    return OZM_NN_STATUS_OK;
}

// The null check here stands in for the candidate-list check of the base class's config_kernel,
// which configure leaves to its caller.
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
    // Entry 2 is the column dilation and entry 1 the row dilation; a missing entry means 1, no
    // dilation.
    ti->configure_dilation(dilation.size() > 2 ? static_cast<uint32_t>(dilation[2]) : 1,
                           dilation.size() > 1 ? static_cast<uint32_t>(dilation[1]) : 1);
    ti->configure_padding(pad_x, pad_y, mode);
}

uint32_t ozm_nn_target_depthwise_conv::generate_data() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr || hw_bias() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Conversion must come first, since customize_biases rewrites the converted words in place.
    // Converting again on each call also keeps the scaling from accumulating over repeated calls.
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
    // A node with fewer than two inputs has no weights to examine, so port 1 is not looked up.
    if (node.port_count(OZM_NN_PORT_INPUT) < 2) {
        return false;
    }
    ozm_nn_tensor* weights = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 1);
    // The multiplier: the kernel computes one output channel per input
    // channel.
    return weights != nullptr && weights->shape().size() == 4 && weights->shape()[3] == 1;
}
