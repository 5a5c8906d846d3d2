/*
 * Upscales by a depthwise-style pass whose weights change with the output pixel's position.
 * initialize derives the rates, the window size and the number of windows, create_subkernel_tensor
 * computes a window of 8-bit weights for each position, and config_kernel describes them to the
 * resize kernel. do_process runs these in that order, since each reads the members set by the one
 * before, then searches and sizes the hardware tensors. The base class turns subkernels_ into the
 * kernel's own weight layout.
 */
#include "targets/ozm_nn_target_resize_bilinear.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "numeric/ozm_nn_helper.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

// With this step a weight of 1.0 is stored as 128, well inside the 8-bit range.
constexpr float kAlignCornersScale = 1.0f / 128.0f;
// Indices of the axes in a batch, height, width, depth shape, used to name the dimensions of the
// sub-kernel storage.
constexpr uint32_t kDepth = 3, kWidth = 2, kHeight = 1, kBatch = 0;

bool tf8_or_tf16(const ozm_nn_tensor& t) {
    return t.quantization().type == OZM_NN_QUANT_TF8 || t.quantization().type == OZM_NN_QUANT_TF16;
}

// Height and width of a four-dimensional shape; false otherwise.
bool hw(const ozm_nn_tensor& t, int& h, int& w) {
    // h and w are left untouched on failure, so callers must test the result before using them.
    if (t.shape().size() != 4) {
        return false;
    }
    h = t.shape()[1];
    w = t.shape()[2];
    return true;
}

// The 8-bit weight of a real interpolation weight at scale s.
uint8_t q8(float v, float s) { return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, std::round(v / s)))); }

}  // namespace

ozm_nn_target_resize_bilinear::ozm_nn_target_resize_bilinear(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                                             ozm_nn_compiler_internal& context)
    : ozm_nn_target_subkernel_base(perf_model, node, context) {}

ozm_nn_target_resize_bilinear::~ozm_nn_target_resize_bilinear() = default;

bool ozm_nn_target_resize_bilinear::align_corners() const { return node().prop_container().resize().align_corners; }

bool ozm_nn_target_resize_bilinear::single_pixel_input() const {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    int h = 0, w = 0;
    return in != nullptr && hw(*in, h, w) && h == 1 && w == 1;
}

uint32_t ozm_nn_target_resize_bilinear::initialize() {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    int in_h = 0, in_w = 0, out_h = 0, out_w = 0;
    if (in == nullptr || out == nullptr || !hw(*in, in_h, in_w) || !hw(*out, out_h, out_w)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (!tf8_or_tf16(*in) || !tf8_or_tf16(*out)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    // Sizes from the node data: every later step divides by them.
    if (in_h < 1 || in_w < 1 || out_h < 1 || out_w < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Output over input, with the fraction dropped: 10 to 20 gives 2, while a downscale such as 8
    // to 4 gives 0 and is refused below.
    rate_y_ = static_cast<int>(static_cast<float>(out_h) / static_cast<float>(in_h));
    rate_x_ = static_cast<int>(static_cast<float>(out_w) / static_cast<float>(in_w));
    // One source pixel fills the whole output, so a single 1x1 window is enough. This returns
    // before the rate checks, which therefore do not apply to it.
    if (single_pixel_input()) {
        window_w_ = window_h_ = 1;
        across_ = down_ = 1;
        return OZM_NN_STATUS_OK;
    }
    // With align corners the step is divided by the output size minus 1, so an output side of 1
    // would divide by zero.
    if (rate_x_ < 1 || rate_y_ < 1 || (align_corners() && (out_h < 2 || out_w < 2))) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    // With align corners the source step is not the inverse of the rate, so the fractions drift
    // from one input pixel to the next and each position needs its own window. For 4 to 8 the step
    // is 3/7 and across_ is 4 * 2 = 8.
    if (align_corners()) {
        window_w_ = window_h_ = 3;
        across_ = in_w * rate_x_;
        down_ = in_h * rate_y_;
    } else {
        // Here the fractions repeat after every rate_x_ by rate_y_ outputs, so one window per
        // phase suffices: rate 2 needs 2 across and 2 down.
        window_w_ = window_h_ = 2;
        across_ = rate_x_;
        down_ = rate_y_;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_resize_bilinear::create_subkernel_tensor() {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    int in_h = 0, in_w = 0, out_h = 0, out_w = 0;
    if (in == nullptr || out == nullptr || !hw(*in, in_h, in_w) || !hw(*out, out_h, out_w) || across_ < 1 ||
        down_ < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const bool single = single_pixel_input();
    const bool corners = align_corners();
    const ozm_nn_op_type op = node().op_type();
    float fx = 1.0f, fy = 1.0f;
    if (!single && corners) {
        // This maps the last output pixel onto the last input pixel: for 4 to 8, output 7 lands at
        // 7 * 3/7 = 3.
        fx = static_cast<float>(in_w - 1) / static_cast<float>(out_w - 1);
        fy = static_cast<float>(in_h - 1) / static_cast<float>(out_h - 1);
    } else if (!single) {
        fx = 1.0f / static_cast<float>(rate_x_);
        fy = 1.0f / static_cast<float>(rate_y_);
    }
    float s = 1.0f;
    if (!single) {
        if (op == OZM_NN_OP_RESIZE_BILINEAR) {
            const int product = rate_x_ * rate_y_;
            // One over the product of the rates makes the bilinear weights whole numbers. At rate
            // 2x2 the step is 0.25, so phase (0,0) stores a single 4 and phase (1,1) stores four
            // 1s. Beyond 128 the fixed step is used, because 1.0 would be stored as the product
            // itself and a 16x16 rate (256) would not fit in 8 bits.
            s = corners || product > 128 ? kAlignCornersScale : 1.0f / static_cast<float>(product);
        } else if (op != OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    // The windows of one row of phases lie side by side along the width: at rate 2 with 2x2
    // windows the shape is {1, 2, 8, 1}, 16 bytes in all.
    subkernels_ = tensors::make("subkernels", OZM_NN_DATA_UINT8, {1, down_, window_h_ * across_ * window_w_, 1},
                                tensors::fixed_quant(OZM_NN_QUANT_TF8, false, 0.0f, 255.0f * s, s, 0, 255));
    if (subkernels_ == nullptr ||
        tensors::setup_subkernel_storage(*subkernels_, {{kDepth, 1},
                                                        {kWidth, uint32_t(window_w_)},
                                                        {kWidth, uint32_t(window_h_)},
                                                        {kWidth, uint32_t(across_)},
                                                        {kHeight, uint32_t(down_)},
                                                        {kBatch, 1}}) != 0) {
        return OZM_NN_STATUS_FAILURE;
    }
    const uint8_t one = q8(1.0f, s), zero = q8(0.0f, s);
    // The storage order above puts the values of one window next to each other, then the windows
    // across, then the rows down. The plain pointer walk below depends on that order.
    uint8_t* w = subkernels_->storage().data;
    const int area = window_w_ * window_h_;
    for (int sy = 0; sy < down_; ++sy) {
        for (int sx = 0; sx < across_; ++sx, w += area) {
            std::fill(w, w + area, zero);
            if (single) {
                w[0] = one;
                continue;
            }
            // y and x are the position in source pixels, and a and b the fractions that weight the
            // lower and right neighbours.
            const float y = fy * static_cast<float>(sy), x = fx * static_cast<float>(sx);
            const float a = y - std::floor(y), b = x - std::floor(x);
            // The input pixel to whose block of outputs this position belongs; a 3x3 window is
            // centred on it.
            const int by = sy / rate_y_, bx = sx / rate_x_;
            if (op == OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR) {
                // Without align corners each phase repeats the pixel at the window's top left.
                if (!corners) {
                    w[0] = one;
                    continue;
                }
                // Adding 1 makes index 1 the centre pixel. For 3 to 9 the step is 0.25: sx = 2
                // gives x = 0.5, rounded to 1, while bx is 0, so col is 2, the right neighbour.
                const int row = static_cast<int>(std::round(y)) - by + 1;
                const int col = static_cast<int>(std::round(x)) - bx + 1;
                // A source pixel the window cannot hold stays unweighted.
                if (row >= 0 && row < 3 && col >= 0 && col < 3) {
                    w[row * 3 + col] = one;
                }
                continue;
            }
            // The 2x2 patch starts at the centre if the position has reached the centre pixel,
            // otherwise one pixel earlier. For 4 to 8, sx = 2 gives x = 0.857 and bx = 1, so left
            // is 0 and columns 0 and 1 get 0.143 and 0.857, stored as 18 and 110 when a is 0.
            const int top = corners && y >= static_cast<float>(by) ? 1 : 0;
            const int left = corners && x >= static_cast<float>(bx) ? 1 : 0;
            const int stride = window_w_;
            w[top * stride + left] = q8((1 - a) * (1 - b), s);
            w[top * stride + left + 1] = q8((1 - a) * b, s);
            w[(top + 1) * stride + left] = q8(a * (1 - b), s);
            w[(top + 1) * stride + left + 1] = q8(a * b, s);
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_resize_bilinear::get_scaling_padding(int& x, int& y, int& mode) const {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The 3x3 window of align corners needs one pixel on each side to stay centred at the image's
    // edge; the 1x1 and 2x2 windows take none.
    x = y = single_pixel_input() ? 0 : (align_corners() ? 1 : 0);
    mode = 0;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_resize_bilinear::config_kernel(npu_ti_kernel_resize& kernel) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr || subkernels_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = setup_in_out(kernel);
    // This needs subkernels_ in place and also creates weights_, which setup_hw_tensors requires
    // later.
    status |= config_weights(kernel, window_h_, window_w_);
    status |= tensors::finish_config(*this, kernel);
    kernel.configure_align_corners(align_corners());
    kernel.configure_stride(1, 1);
    int x = 0, y = 0, mode = 0;
    get_scaling_padding(x, y, mode);
    kernel.configure_padding(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<npu_padding_type>(mode));
    if (!in->storage().layout.empty()) {
        status |= setup_input_layout(kernel, 0);
    }
    return status;
}

uint32_t ozm_nn_target_resize_bilinear::do_process() {
    uint32_t status = initialize();
    if (status != 0) {
        return status;
    }
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Sub-kernels from an earlier run are kept, so processing again does not compute them a second
    // time.
    if (subkernels_ == nullptr) {
        status = create_subkernel_tensor();
        if (status != 0) {
            return status;
        }
    }
    const auto ratio = [](int o, int i) {
        return static_cast<int>(static_cast<float>(o) / static_cast<float>(i) * 100.0f);
    };
    ozm_nn_resize resize = node().prop_container().resize();
    // Rates are compared in hundredths: 2 to 4 and 3 to 6 both give 200 and set the flag, while 2
    // to 4 and 3 to 9 give 200 and 300 and clear it. The changed copy is then written back to the
    // node.
    resize.mode_flag = ratio(out->shape()[1], in->shape()[1]) == ratio(out->shape()[2], in->shape()[2]);
    node().prop_container().set_resize(resize);
    auto kernel = std::make_unique<npu_ti_kernel_resize>(name());
    status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    status = tensors::search_one(*this, std::move(kernel));
    return status != 0 ? status : setup_hw_tensors();
}

uint32_t ozm_nn_target_resize_bilinear::get_subkernel_size(int& across, int& down, int& width, int& height) const {
    // These values are zero until initialize has succeeded.
    across = across_;
    down = down_;
    width = window_w_;
    height = window_h_;
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_target_resize_bilinear::is_supported_bilinear_resize(ozm_nn_node& node) {
    ozm_nn_tensor* in = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    int in_h = 0, in_w = 0, out_h = 0, out_w = 0;
    if (in == nullptr || out == nullptr || !hw(*in, in_h, in_w) || !hw(*out, out_h, out_w) || in_h < 1 ||
        in_w < 1) {
        return false;
    }
    if (out_h % in_h == 0 && out_w % in_w == 0) {
        return true;
    }
    if (!node.prop_container().resize().align_corners) {
        return false;
    }
    // Accepts an output strictly between (i - 1) * r and i * r for the rounded rate r. For 3 to 5,
    // r is 2 and 4 < 5 < 6 holds; for 3 to 4, r is 1 and 4 < 3 fails. The 64-bit products cannot
    // overflow.
    const auto near_whole = [](int i, int o) {
        const int r = static_cast<int>(std::round(static_cast<float>(o) / static_cast<float>(i)));
        return int64_t{i - 1} * r < o && o < int64_t{i} * r;
    };
    return near_whole(in_h, out_h) && near_whole(in_w, out_w);
}
