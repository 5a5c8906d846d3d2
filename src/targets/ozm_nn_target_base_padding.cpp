// Shape rules shared by the targets: the accelerator's front padding of a
// window and the weight-size limit.
#include <cmath>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_tensor.h"
#include "targets/ozm_nn_target_base.h"

namespace {

// A fill of zero within float precision pads like the zero point.
constexpr float kZeroFill = 1.1920929e-7f;

// Padding a SAME window needs in one dimension, never negative.
int64_t same_total(int64_t in, int64_t k, int64_t out, int64_t stride, int64_t dilation) {
    const int64_t total = (out - 1) * stride + (k - 1) * dilation + 1 - in;
    return total < 0 ? 0 : total;
}

}  // namespace

uint32_t ozm_nn_target_base::get_npu_padding(const ozm_nn_tensor_shape& input,
                                             const ozm_nn_tensor_shape& kernel,
                                             const ozm_nn_tensor_shape& output,
                                             const ozm_nn_prop_container& props, uint32_t stride_x,
                                             uint32_t stride_y, uint32_t& pad_x, uint32_t& pad_y,
                                             npu_padding_type& mode) {
    if (input.size() != 4 || kernel.size() != 4 || output.size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    int64_t dil_h = 1;
    int64_t dil_w = 1;
    if (props.is_supported(OZM_NN_PROP_DILATION)) {
        const ozm_nn_dims_info& dilation = props.dilation();
        dil_h = dilation.size() > 1 ? dilation[1] : 1;
        dil_w = dilation.size() > 2 ? dilation[2] : 1;
    }
    const int64_t in_h = input[1], in_w = input[2];
    const int64_t k_h = kernel[1], k_w = kernel[2];
    const int64_t out_h = output[1], out_w = output[2];
    const ozm_nn_padding& padding = props.padding();
    int64_t before_x = 0, after_x = 0, before_y = 0, after_y = 0;
    switch (padding.type) {
        case OZM_NN_PADDING_NONE:
        case OZM_NN_PADDING_VALID:
            mode = NPU_PADDING_ZERO;
            break;
        case OZM_NN_PADDING_SAME:
        case OZM_NN_PADDING_CAFFE_SAME: {
            const int64_t total_x = same_total(in_w, k_w, out_w, stride_x, dil_w);
            const int64_t total_y = same_total(in_h, k_h, out_h, stride_y, dil_h);
            const bool up = padding.type == OZM_NN_PADDING_CAFFE_SAME;
            before_x = up ? total_x - total_x / 2 : total_x / 2;
            before_y = up ? total_y - total_y / 2 : total_y / 2;
            after_x = before_x;
            after_y = before_y;
            mode = NPU_PADDING_ZERO;
            break;
        }
        case OZM_NN_PADDING_CUSTOM: {
            const auto& pads = padding.custom.pads;
            if (pads.size() < 3) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            before_y = pads[1].first;
            after_y = pads[1].second;
            before_x = pads[2].first;
            after_x = pads[2].second;
            if (before_x < 0 || after_x < 0 || before_y < 0 || after_y < 0) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            if (padding.custom.fill_mode == 1) {
                mode = NPU_PADDING_CUSTOM;
            } else if (padding.custom.fill_mode == 0) {
                if (!(std::fabs(padding.custom.fill_value) < kZeroFill)) {
                    return OZM_NN_STATUS_UNSUPPORTED;
                }
                mode = NPU_PADDING_ZERO;
            }
            break;
        }
        default:
            mode = NPU_PADDING_INVALID;
            return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    pad_x = static_cast<uint32_t>(before_x);
    pad_y = static_cast<uint32_t>(before_y);
    const int64_t d_x = k_w + (out_w - 1) * stride_x - (in_w + before_x + after_x);
    const int64_t d_y = k_h + (out_h - 1) * stride_y - (in_h + before_y + after_y);
    if (d_x > 1 || d_y > 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (d_x == 1 || d_y == 1) {
        ozm_nn_logging::warn("Warning: Detected asymmetric padding.");
    }
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_target_base::is_supported_data_size(ozm_nn_tensor& tensor, int index) {
    const ozm_nn_tensor_shape& shape = tensor.shape();
    if (shape.size() != 4) {
        return false;
    }
    const ozm_nn_quant& q = tensor.quantization();
    if (q.type == OZM_NN_QUANT_TF8 || q.type == OZM_NN_QUANT_TF16 || q.type == OZM_NN_QUANT_TF32) {
        if (std::isnan(q.min) || std::isnan(q.max) || std::isnan(q.scale) || (q.qmin == 0 && q.qmax == 0)) {
            return false;
        }
    } else if (q.is_per_channel_quant()) {
        if (q.per_channel.empty() && q.per_channel_range.empty()) {
            return false;
        }
    }
    if (index != 0) {
        return true;
    }
    const int64_t size = int64_t{shape[2]} * (q.type == OZM_NN_QUANT_TF16 ? 2 : 1) * 1024;
    return size <= 32768;
}
