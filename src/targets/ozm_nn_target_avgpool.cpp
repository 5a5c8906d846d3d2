/*
 * Turns an average pool into per-position weights and configures one pooling kernel with them.
 * do_process runs the steps in order: initialize reads sizes, window, strides and padding from the
 * node into members, create_subkernel_tensor builds the weights from them, config_kernel passes
 * weights and geometry to the kernel, and the search and hardware tensor setup finish. The weights
 * come from create_coefficients, which gives one reciprocal per output position; each is then
 * repeated for the whole window area. The getters report what initialize has set.
 */
#include "targets/ozm_nn_target_avgpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "kernels/npu_kernel_pool.h"
#include "numeric/ozm_nn_builder_helper.h"
#include "numeric/ozm_nn_helper.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

ozm_nn_quant placeholder_quant() { return tensors::fixed_quant(OZM_NN_QUANT_TF8, false, 0.0f, 0.0f, 0.0f, 0, 255); }

bool tf8_or_tf16(const ozm_nn_tensor& t) {
    return t.quantization().type == OZM_NN_QUANT_TF8 || t.quantization().type == OZM_NN_QUANT_TF16;
}

int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// lcm(a, b) into a; false when it leaves 64 bits.
bool lcm_into(int64_t& a, int64_t b) {
    // Dividing before multiplying keeps the intermediate small: for 6 and 4 the gcd is 2, step is
    // 3 and the result 12. The limit is tested by division because a signed product that overflows
    // is undefined. Both inputs must be positive.
    const int64_t step = a / gcd(a, b);
    if (step > std::numeric_limits<int64_t>::max() / b) {
        return false;
    }
    a = step * b;
    return true;
}

}  // namespace

ozm_nn_target_avgpool::ozm_nn_target_avgpool(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                             ozm_nn_compiler_internal& context)
    : ozm_nn_target_subkernel_base(perf_model, node, context) {}

ozm_nn_target_avgpool::~ozm_nn_target_avgpool() = default;

// Any fill mode other than 1 counts as 0.
int ozm_nn_target_avgpool::padding_mode() const {
    return node().prop_container().padding().custom.fill_mode == 1 ? 1 : 0;
}

// Must succeed before the other steps, which use the members without checking them again. Index 1
// is height and 2 is width in shapes, window, strides and pads alike, hence the demand for at
// least three entries.
uint32_t ozm_nn_target_avgpool::initialize() {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr || in->shape().size() != 4 || out->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (!tf8_or_tf16(*in) || !tf8_or_tf16(*out)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const ozm_nn_prop_container_base& props = node().prop_container();
    const ozm_nn_dims_info& window = props.pooling();
    const ozm_nn_dims_info& stride = props.stride();
    if (window.size() < 3 || stride.size() < 3) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    in_h_ = in->shape()[1];
    in_w_ = in->shape()[2];
    out_h_ = out->shape()[1];
    out_w_ = out->shape()[2];
    window_h_ = window[1];
    window_w_ = window[2];
    stride_y_ = stride[1];
    stride_x_ = stride[2];
    // From the node: the window walk advances by the strides and every
    // count divides by the window, so none of them may be zero.
    if (stride_x_ < 1 || stride_y_ < 1 || window_w_ < 1 || window_h_ < 1 || in_w_ < 1 || in_h_ < 1 || out_w_ < 1 ||
        out_h_ < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A copy, so that the pads worked out here do not change the node's own properties.
    ozm_nn_padding padding = props.padding();
    const uint32_t status = ozm_nn_builder_helper::compute_conv_padding(
        {1, in_h_, in_w_, 1}, {1, window_h_, window_w_, 1}, {1, stride_y_, stride_x_, 1}, {1, 1, 1, 1}, padding);
    if (status == 0) {
        const auto& pads = padding.custom.pads;
        if (pads.size() < 3) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        pad_left_ = pads[2].first;
        pad_right_ = pads[2].second;
        pad_top_ = pads[1].first;
        pad_bottom_ = pads[1].second;
    }
    return status;
}

// Counts the input pixels under each window, then picks one of two forms. For input 4x4, window
// 3x3, stride 1 and padding 1 the counts are 4, 6 and 9; their lcm is 36, so 9, 6 and 4 are stored
// with scale 1/36.
uint32_t ozm_nn_target_avgpool::create_coefficients(ozm_nn_tensor& t) {
    uint32_t status = ozm_nn_helper::alloc_tensor(t, {OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_DEPTH, OZM_NN_DIM_BATCH});
    if (status != 0) {
        return status;
    }
    const int64_t outputs = int64_t{out_w_} * out_h_;
    std::vector<int64_t> counts(static_cast<size_t>(outputs), 0);
    std::set<int64_t> distinct;
    // Rows and columns advance by strides of at least 1, so both walks end
    // once the window start passes the input.
    for (int64_t r = 0, y0 = -int64_t{pad_top_}; y0 < in_h_; ++r, y0 += stride_y_) {
        int64_t c = 0;
        for (int64_t x0 = -int64_t{pad_left_}; x0 < in_w_; x0 += stride_x_) {
            // Drops windows that run past the padded input. With input 4, window 3 and padding 1
            // the starts are -1 to 3, and 3 + 3 > 4 + 1 removes the last, leaving four per axis; c
            // moves on only for kept windows.
            if (x0 + window_w_ > int64_t{in_w_} + pad_right_ || y0 + window_h_ > int64_t{in_h_} + pad_bottom_) {
                continue;
            }
            const int64_t i = c + out_w_ * r;
            // The walk follows padding and strides, the array the output shape; if they disagree,
            // this keeps the write inside counts.
            if (i >= outputs) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            // A custom padding may be wider than the window: a span wholly
            // in the padding covers no pixel, and such a window no weight.
            const int64_t rows = std::min<int64_t>(y0 + window_h_, in_h_) - std::max<int64_t>(y0, 0);
            const int64_t columns = std::min<int64_t>(x0 + window_w_, in_w_) - std::max<int64_t>(x0, 0);
            const int64_t n = std::max<int64_t>(rows, 0) * std::max<int64_t>(columns, 0);
            counts[static_cast<size_t>(i)] = n;
            if (n > 0) {
                distinct.insert(n);
            }
            ++c;
        }
    }
    if (distinct.empty()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const int64_t nmin = *distinct.begin(), nmax = *distinct.rbegin();
    int64_t lcm = 1;
    bool fits = true;
    for (int64_t n : distinct) {
        // Once the lcm leaves 64 bits, fits stays false and lcm is not used further.
        fits = fits && lcm_into(lcm, n);
    }
    ozm_nn_quant& q = t.quantization();
    int64_t limit = 0, top = 0;
    if (t.element_size() == 1) {
        q.type = OZM_NN_QUANT_TF8;
        limit = exact_limit_8;
        top = 255;
    } else if (t.element_size() == 2) {
        q.type = OZM_NN_QUANT_TF16;
        limit = exact_limit_16;
        top = 65535;
    } else {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint8_t* data = t.storage().data + t.storage().offset;
    const uint32_t element = t.element_size();
    const auto store = [&](int64_t i, int64_t v) {
        const uint16_t value = static_cast<uint16_t>(v);
        if (element == 1) {
            data[i] = static_cast<uint8_t>(value);
        } else {
            // Copied bytewise, as data is a byte pointer that need not be aligned for 16-bit
            // writes.
            std::memcpy(data + 2 * i, &value, 2);
        }
    };
    // The smallest count gives the largest integer, lcm / nmin. Window 5x5 with padding 2 can give
    // counts 9, 12, 15, 16, 20 and 25: the lcm is 3600, and 3600 / 9 = 400 is above 254, so 8-bit
    // weights take the rounded form.
    if (fits && lcm / nmin <= limit) {
        // Exact: the stored L / n times 1 / L is 1 / n up to f32 rounding.
        const float s = 1.0f / static_cast<float>(lcm);
        q.offset = 0;
        q.scale = s;
        ozm_nn_quant::kind_range(q.type, q.is_signed, q.qmin, q.qmax);
        q.min = static_cast<float>(q.qmin) * s;
        q.max = static_cast<float>(q.qmax) * s;
        for (int64_t i = 0; i < outputs; ++i) {
            store(i, counts[i] == 0 ? 0 : lcm / counts[i]);
        }
        return OZM_NN_STATUS_OK;
    }
    // Rounded: one range from the largest to the smallest reciprocal.
    ozm_nn_helper::re_quantization(q, 1.0f / static_cast<float>(nmax), 1.0f / static_cast<float>(nmin), false);
    for (int64_t i = 0; i < outputs; ++i) {
        const float v = counts[i] == 0 ? 0.0f : (1.0f / static_cast<float>(counts[i])) / q.scale;
        const float qv = std::round(v) - static_cast<float>(q.offset);
        // Clamped while still a float, because store narrows to 16 or 8 bits and would wrap a
        // value beyond top.
        store(i, static_cast<int64_t>(std::min(static_cast<float>(top), std::max(0.0f, qv))));
    }
    return OZM_NN_STATUS_OK;
}

// Each coefficient becomes a run of equal bytes, one per window cell: with a 3x3 window
// coefficient i fills bytes 9i to 9i + 8.
uint32_t ozm_nn_target_avgpool::create_subkernel_tensor() {
    subkernels_ = tensors::make("subkernels", OZM_NN_DATA_UINT8, {1, out_h_, window_h_ * out_w_ * window_w_, 1},
                                placeholder_quant());
    if (subkernels_ == nullptr ||
        tensors::setup_subkernel_storage(*subkernels_, {{OZM_NN_DIM_DEPTH, 1},
                                                        {OZM_NN_DIM_WIDTH, uint32_t(window_w_)},
                                                        {OZM_NN_DIM_WIDTH, uint32_t(window_h_)},
                                                        {OZM_NN_DIM_WIDTH, uint32_t(out_w_)},
                                                        {OZM_NN_DIM_HEIGHT, uint32_t(out_h_)},
                                                        {OZM_NN_DIM_BATCH, 1}}) != 0) {
        return OZM_NN_STATUS_FAILURE;
    }
    tensors::owned coeff = tensors::make("coeff_subkernels", OZM_NN_DATA_UINT8, {1, out_h_, out_w_, 1}, placeholder_quant());
    if (coeff == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    const uint32_t status = create_coefficients(*coeff);
    if (status != 0) {
        return status;
    }
    const uint32_t area = uint32_t(window_w_) * uint32_t(window_h_);
    const uint64_t coeff_bytes = coeff->storage().size;
    // Because count is at most coeff_bytes, this size match keeps the fill loop inside the
    // destination. A zero element size would divide by zero below.
    if (uint64_t{subkernels_->storage().size} != area * coeff_bytes || coeff->element_size() == 0) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const uint8_t* from = coeff->storage().data + coeff->storage().offset;
    uint8_t* to = subkernels_->storage().data + subkernels_->storage().offset;
    const uint32_t count = coeff->storage().size / coeff->element_size();
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(to + uint64_t{i} * area, from[i], area);
    }
    // From here the shape is one entry per output position, while the storage still holds area
    // bytes for each.
    subkernels_->set_data_type(coeff->data_type());
    subkernels_->shape() = coeff->shape();
    subkernels_->quantization() = coeff->quantization();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_avgpool::config_kernel(npu_kernel_pool& kernel) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    uint32_t status = config_weights(kernel, window_h_, window_w_);
    // Only this status stops at once; other nonzero results are carried in status and returned
    // after the remaining calls.
    if (status == OZM_NN_STATUS_FAILURE) {
        return status;
    }
    status |= setup_in_out(kernel);
    status |= tensors::finish_config(*this, kernel);
    kernel.set_avg_mode(true);
    kernel.configure_stride(static_cast<uint32_t>(stride_x_), static_cast<uint32_t>(stride_y_));
    kernel.configure_padding(static_cast<uint32_t>(pad_left_), static_cast<uint32_t>(pad_top_),
                             static_cast<npu_padding_type>(padding_mode()));
    if (in != nullptr && !in->storage().layout.empty()) {
        status |= setup_input_layout(kernel, 0);
    }
    return status;
}

uint32_t ozm_nn_target_avgpool::do_process() {
    uint32_t status = initialize();
    if (status != 0) {
        return status;
    }
    // The weights are kept in subkernels_, so an existing tensor is reused.
    if (subkernels_ == nullptr) {
        status = create_subkernel_tensor();
        if (status != 0) {
            return status;
        }
    }
    auto kernel = std::make_unique<npu_kernel_pool>(name(), NPU_OP_SCALING);
    status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    // Ownership of the kernel passes to search_one, so it cannot be used here afterwards. Hardware
    // tensors are set up only after a search that succeeded.
    status = tensors::search_one(*this, std::move(kernel));
    return status != 0 ? status : setup_hw_tensors();
}

// Gives zeros until initialize has run; the status is OK in either case.
uint32_t ozm_nn_target_avgpool::get_subkernel_size(int& out_w, int& out_h, int& window_w, int& window_h) const {
    out_w = out_w_;
    out_h = out_h_;
    window_w = window_w_;
    window_h = window_h_;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_avgpool::get_scaling_padding(int& x, int& y, int& mode) const {
    x = pad_left_;
    y = pad_top_;
    mode = padding_mode();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_avgpool::get_scaling_padding(int& left, int& right, int& top, int& bottom, int& mode) const {
    left = pad_left_;
    right = pad_right_;
    top = pad_top_;
    bottom = pad_bottom_;
    mode = padding_mode();
    return OZM_NN_STATUS_OK;
}
