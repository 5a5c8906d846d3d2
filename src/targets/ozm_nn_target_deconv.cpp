/*
 * Turns a transposed convolution into a stride-1 convolution whose output channels are spread over
 * the stride phases. config_kernel rearranges the weights into sub-kernels, derives the hardware
 * weights and bias from them, then computes the padding and crop window and applies them to the
 * candidate kernels, after which the inherited choose picks one. generate_data later converts the
 * same sub-kernels and the bias into the hardware tensors, so it depends on a successful
 * configuration. The sub-kernel arrangement and the crop arithmetic encode the same alignment and
 * must change together.
 */
#include "targets/ozm_nn_target_deconv.h"

#include <cmath>
#include <cstring>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"
#include "kernels/npu_kernel_deconv_loopc_tnti.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

// sx and sy: STRIDE entries 2 and 1; false when missing or below 1.
bool strides(const ozm_nn_node_base& node, int& sx, int& sy) {
    // Entry 1 is the row stride and entry 2 the column stride. The outputs stay untouched on
    // failure, so callers start them at 0.
    const ozm_nn_dims_info& s = const_cast<ozm_nn_node_base&>(node).prop_container().stride();
    if (s.size() < 3 || s[1] < 1 || s[2] < 1) {
        return false;
    }
    sx = s[2];
    sy = s[1];
    return true;
}

// Smallest multiple of `step` holding `n`, in steps.
int32_t steps(int32_t n, int32_t step) { return (n + step - 1) / step; }

// Rounds output plus crop up to a whole number of strides: output 8, crop 1 and stride 2 give 2 *
// ceil(9 / 2) = 10.
int32_t full_size(int32_t out, int32_t crop, int32_t stride) {
    return stride * static_cast<int32_t>(std::ceil(static_cast<float>(out + crop) / static_cast<float>(stride)));
}

// The crop offsets of the single-pixel case are 0.
void place_window(int32_t a, int32_t stride, bool single, int32_t& pad, int32_t& crop) {
    // Here a is kernel size - 1 - forward padding, counted in output pixels. Whole strides of it
    // become convolution padding and the remainder decides the crop. Kernel 3, padding 0 and
    // stride 2 give a = 2, so pad = 1 and crop = 2 - 1 - 0 = 1.
    pad = a / stride;
    crop = single ? 0 : stride - 1 - a % stride;
}

// With a 1x1 input and a 1x1 kernel only one output pixel can be nonzero. create_subkernel_tensor
// then puts the weight in phase 0 instead of the last phase, which is why place_window must return
// crop 0 for the same case.
bool single_pixel(const ozm_nn_tensor& in, const ozm_nn_tensor& weights) {
    return in.shape()[1] == 1 && in.shape()[2] == 1 && weights.shape()[1] == 1 && weights.shape()[2] == 1;
}

}  // namespace

ozm_nn_target_deconv::ozm_nn_target_deconv(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                           ozm_nn_compiler_internal& context)
    : ozm_nn_target_conv2d(perf_model, node, context) {}

ozm_nn_target_deconv::~ozm_nn_target_deconv() = default;

uint32_t ozm_nn_target_deconv::compute_geometry(ozm_nn_node_base& node, geometry& g) {
    ozm_nn_tensor* in = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* weights =
        node.port_count(OZM_NN_PORT_INPUT) >= 2 ? ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 1) : nullptr;
    int sx = 0, sy = 0;
    // The strides come from the node and every step below divides by them.
    if (in == nullptr || out == nullptr || weights == nullptr || !strides(node, sx, sy) ||
        in->shape().size() != 4 || out->shape().size() != 4 || weights->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The forward convolution that maps the output back to the input.
    uint32_t pad_x = 0, pad_y = 0;
    // The output shape is passed as the convolution's input and the input shape as its output. A
    // nonzero padding status goes back to the caller unchanged.
    const uint32_t status = get_npu_padding(out->shape(), weights->shape(), in->shape(), node.prop_container(),
                                            static_cast<uint32_t>(sx), static_cast<uint32_t>(sy), pad_x, pad_y,
                                            g.mode);
    if (status != 0) {
        return status;
    }
    const bool single = single_pixel(*in, *weights);
    const int32_t kx = weights->shape()[2], ky = weights->shape()[1];
    place_window(kx - 1 - static_cast<int32_t>(pad_x), sx, single, g.cpx, g.cx);
    place_window(ky - 1 - static_cast<int32_t>(pad_y), sy, single, g.cpy, g.cy);
    g.full_w = full_size(out->shape()[2], g.cx, sx);
    g.full_h = full_size(out->shape()[1], g.cy, sy);
    return OZM_NN_STATUS_OK;
}

// Does the arithmetic of compute_geometry with strides and padding given by the caller. It reads
// single_pixel_, which is false until config_kernel has examined the node's tensors.
uint32_t ozm_nn_target_deconv::get_subkernel_geomertry(const ozm_nn_tensor_shape& weights,
                                                       const ozm_nn_tensor_shape& output, int sx, int sy,
                                                       int pad_x, int pad_y, int& cpx, int& cpy, int& full_w,
                                                       int& full_h) const {
    if (weights.size() != 4 || output.size() != 4 || sx < 1 || sy < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    int32_t cx = 0, cy = 0;
    place_window(weights[2] - 1 - pad_x, sx, single_pixel_, cpx, cx);
    place_window(weights[1] - 1 - pad_y, sy, single_pixel_, cpy, cy);
    full_w = full_size(output[2], cx, sx);
    full_h = full_size(output[1], cy, sy);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_deconv::is_cropping_required(ozm_nn_node_base& node, bool& required) {
    required = false;
    geometry g;
    const uint32_t status = compute_geometry(node, g);
    if (status != 0) {
        return status;
    }
    // No null or rank check is needed here, since compute_geometry has already succeeded on the
    // same tensor.
    const ozm_nn_tensor* out = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    const int32_t w = out->shape()[2], h = out->shape()[1];
    if (g.full_w > w || g.full_h > h) {
        required = true;
    } else if (g.full_w != w || g.full_h != h) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_target_deconv::is_supported_deconv(ozm_nn_node& node) { return node.prop_container().group() <= 1; }

bool ozm_nn_target_deconv::is_zubrnt_weights(const ozm_nn_tensor* tensor) {
    if (tensor == nullptr || tensor->storage().layout.size() < 4) {
        return false;
    }
    // The entries run from the fastest-varying dimension to the slowest, so this accepts input
    // channels innermost, then columns, rows and output channels.
    const ozm_nn_data_layout& l = tensor->storage().layout;
    return l[0].dim == 3 && l[1].dim == 2 && l[2].dim == 1 && l[3].dim == 0;
}

uint32_t ozm_nn_target_deconv::create_subkernel_tensor() {
    ozm_nn_tensor* weights = node().port_count(OZM_NN_PORT_INPUT) >= 2 ? port_tensor(OZM_NN_PORT_INPUT, 1) : nullptr;
    int sx = 0, sy = 0;
    if (weights == nullptr || weights->shape().size() != 4 || !strides(node(), sx, sy)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const int32_t no = weights->shape()[0], ky = weights->shape()[1], kx = weights->shape()[2],
                  ni = weights->shape()[3];
    const uint32_t element = weights->element_size();
    if (no < 1 || ky < 1 || kx < 1 || ni < 1 || (element != 1 && element != 2)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The kernel grows to a multiple of the stride, and lx and ly count the added columns and
    // rows. Kernel 3 with stride 2 gives kxs = 2 and lx = 2 * 2 - 3 = 1, a padded width of 4.
    const int32_t kxs = steps(kx, sx), kys = steps(ky, sy);
    const int32_t lx = kxs * sx - kx, ly = kys * sy - ky;
    subkernels_ = tensors::make("subkernels", weights->data_type(), {no, kys * sy, kxs * sx, ni},
                                weights->quantization());
    if (subkernels_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    // Dimensions are listed innermost first. The loops below nest in exactly the reverse order,
    // which lets them write the destination sequentially through the counter at; reordering one
    // side alone would scramble the weights.
    const uint32_t status = tensors::setup_subkernel_storage(*subkernels_, {{OZM_NN_DIM_DEPTH, uint32_t(ni)},
                                                                           {OZM_NN_DIM_WIDTH, uint32_t(kxs)},
                                                                           {OZM_NN_DIM_WIDTH, uint32_t(sx)},
                                                                           {OZM_NN_DIM_HEIGHT, uint32_t(kys)},
                                                                           {OZM_NN_DIM_HEIGHT, uint32_t(sy)},
                                                                           {OZM_NN_DIM_BATCH, uint32_t(no)}});
    if (status != 0) {
        return status;
    }
    const ozm_nn_data_storage& ws = weights->storage();
    if (ws.data == nullptr || subkernels_->storage().data == nullptr || ws.layout.size() < 3) {
        return OZM_NN_STATUS_FAILURE;
    }
    const uint64_t l0 = ws.layout[0].extent, l1 = ws.layout[1].extent, l2 = ws.layout[2].extent;
    const bool plain = is_zubrnt_weights(weights);
    const uint64_t available = ws.size / element;
    const uint8_t* src = ws.data + ws.offset;
    uint8_t* dst = subkernels_->storage().data + subkernels_->storage().offset;
    // Padding must contribute nothing, so it takes the code that the offset cancels to zero. An
    // offset of 128 gives -128, stored as 0x80 in an 8-bit element.
    const int32_t zero = -weights->quantization().offset;
    uint64_t at = 0;
    for (int32_t o = 0; o < no; ++o) {
        for (int32_t py = 0; py < sy; ++py) {
            for (int32_t ry = 0; ry < kys; ++ry) {
                for (int32_t px = 0; px < sx; ++px) {
                    for (int32_t rx = 0; rx < kxs; ++rx) {
                        // The step index runs backwards, which turns the kernel around, and
                        // subtracting ly or lx makes the padding positions negative. For kernel 3
                        // and stride 2, phase 0 reads x = 1, -1 and phase 1 reads x = 2, 0, so the
                        // sub-kernels are [w1, zero] and [w2, w0].
                        int32_t y = (kys - 1 - ry) * sy + py - ly;
                        int32_t x = (kxs - 1 - rx) * sx + px - lx;
                        if (single_pixel_) {
                            // Only phase (0, 0) reads the weight at (0, 0); in the other phases -1
                            // selects the zero code. This matches the zero crop offsets of
                            // place_window.
                            y = px == 0 && py == 0 ? 0 : -1;
                            x = y;
                        }
                        for (int32_t i = 0; i < ni; ++i, ++at) {
                            int32_t value = zero;
                            if (y >= 0 && x >= 0) {
                                // Both formulas use the stored extents, not the shape, so padded
                                // layouts index correctly. The plain one has input channels
                                // varying fastest; the other has output channels fastest, then
                                // input channels, columns and rows.
                                const uint64_t e = plain ? ((uint64_t(o) * l2 + y) * l1 + x) * l0 + i
                                                         : ((uint64_t(y) * l2 + x) * l1 + i) * l0 + o;
                                // A layout larger than its data is refused,
                                // not read past.
                                if (e >= available) {
                                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                                }
                                uint16_t v = 0;
                                // The source may be unaligned for 16-bit access, hence the copy.
                                // With v cleared first, a one-byte element ends up as its low byte
                                // on a little-endian host.
                                std::memcpy(&v, src + element * e, element);
                                value = v;
                            }
                            if (element == 1) {
                                dst[at] = static_cast<uint8_t>(value);
                            } else {
                                const uint16_t v = static_cast<uint16_t>(value);
                                std::memcpy(dst + 2 * at, &v, 2);
                            }
                        }
                    }
                }
            }
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_deconv::do_process() {
    std::vector<std::unique_ptr<npu_kernel>> candidates;
    candidates.push_back(std::make_unique<npu_kernel_deconv_loopb_tnti>(name()));
    candidates.push_back(std::make_unique<npu_kernel_deconv_loopc_tnti>(name()));
    candidates.push_back(std::make_unique<npu_kernel_deconv_loopb_tnti_numkxky>(name()));
    const uint32_t status = config_kernel(candidates);
    return status != 0 ? status : choose(candidates);
}

// This hides the base class's non-virtual config_kernel of the same signature, so the static type
// of the caller's object decides which one runs. The candidates must derive from
// npu_kernel_deconv_tnti because of the static_cast further down.
uint32_t ozm_nn_target_deconv::config_kernel(std::vector<std::unique_ptr<npu_kernel>>& candidates) {
    if (candidates.empty() || candidates.front() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* weights = port_tensor(OZM_NN_PORT_INPUT, 1);
    ozm_nn_tensor* bias = port_tensor(OZM_NN_PORT_INPUT, 2);
    if (in == nullptr || out == nullptr || weights == nullptr || bias == nullptr || in->shape().size() != 4 ||
        weights->shape().size() != 4 || out->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Must be set before create_subkernel_tensor, which reads it to choose where a lone weight
    // goes.
    single_pixel_ = single_pixel(*in, *weights);
    if (subkernels_ == nullptr) {
        const uint32_t made = create_subkernel_tensor();
        if (made != 0) {
            return made;
        }
        subkernels_->set_kwyf_status(weights->kwyf_status());
    }
    uint32_t status = OZM_NN_STATUS_OK;
    const uint32_t made = make_hw_weights(*subkernels_, status);
    if (made != 0) {
        return made;
    }
    // The candidates are given the sub-kernels as their weights, so the sub-kernels take over the
    // hardware weights' quantisation before config_data sees them.
    subkernels_->quantization() = hw_weights()->quantization();
    for (const std::unique_ptr<npu_kernel>& k : candidates) {
        status |= setup_input(*k) | config_data(*k, NPU_DATA_WEIGHT, subkernels_.get());
    }
    if (status != 0) {
        return status;
    }
    int bits = -1;
    float scale = 1.0f;
    // The first candidate supplies the accumulator width and scale for all of them. They are
    // stored before make_hw_bias, which builds the bias to that width and scale.
    const bool acc_ok = candidates.front()->accumulator_info(bits, scale) == 0;
    set_accumulator(bits, scale);
    const uint32_t bias_made = make_hw_bias(*bias);
    if (bias_made != 0) {
        return bias_made;
    }
    bool bias_ok = acc_ok;
    for (const std::unique_ptr<npu_kernel>& k : candidates) {
        // config_data stands on the left of && so that it runs for every candidate, even after an
        // earlier one has failed.
        bias_ok = config_data(*k, NPU_DATA_BIAS, hw_bias()) == 0 && bias_ok;
    }
    if (!bias_ok) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    int sx = 0, sy = 0;
    // Strides that do not pass leave both values at 0; compute_geometry below repeats the test and
    // ends the method with an error.
    strides(node(), sx, sy);
    for (const std::unique_ptr<npu_kernel>& k : candidates) {
        k->configure_stride(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    }
    geometry g;
    const uint32_t placed = compute_geometry(node(), g);
    if (placed != 0) {
        return placed;
    }
    // Created once and kept for later calls, like the sub-kernels. The kernels are configured to
    // write this larger tensor, not the node's own output.
    if (full_output_ == nullptr) {
        full_output_ = tensors::make("expected output", out->data_type(),
                                     {out->shape()[0], g.full_h, g.full_w, out->shape()[3]}, out->quantization());
        if (full_output_ == nullptr) {
            return OZM_NN_STATUS_FAILURE;
        }
    }
    full_output_->set_kwyf_status(out->kwyf_status());
    const bool has_layout = !in->storage().layout.empty();
    for (const std::unique_ptr<npu_kernel>& k : candidates) {
        status |= config_data(*k, NPU_DATA_OUTPUT, full_output_.get());
        // The window is an offset plus the node's output size. A full width of 10 with cx = 1 and
        // an output width of 8 keeps columns 1 to 8.
        static_cast<npu_kernel_deconv_tnti&>(*k).config_cropping_window(g.cx, out->shape()[2], g.cy, out->shape()[1]);
        k->configure_padding(static_cast<uint32_t>(g.cpx), static_cast<uint32_t>(g.cpy), g.mode);
    }
    for (const std::unique_ptr<npu_kernel>& k : candidates) {
        status |= tensors::finish_config(*this, *k);
        // An input that has no layout yet imposes none on the candidates.
        if (has_layout) {
            status |= setup_input_layout(*k, 0);
        }
    }
    return status;
}

uint32_t ozm_nn_target_deconv::generate_data() {
    ozm_nn_tensor* weights = port_tensor(OZM_NN_PORT_INPUT, 1);
    ozm_nn_tensor* bias = port_tensor(OZM_NN_PORT_INPUT, 2);
    if (node().port_count(OZM_NN_PORT_INPUT) < 3 || weights == nullptr || bias == nullptr ||
        hw_weights() == nullptr || hw_bias() == nullptr || subkernels_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The OR evaluates both conversions, so a failing bias does not stop the weights from being
    // converted. The source is the sub-kernel tensor, not the node's weights, because the hardware
    // weights have its padded shape.
    const uint32_t status =
        ozm_nn_tensor_util::convert(*bias, *hw_bias()) | ozm_nn_tensor_util::convert(*subkernels_, *hw_weights());
    const ozm_nn_tensor* dumps[] = {weights, bias, hw_weights(), hw_bias(), subkernels_.get()};
    const char* suffixes[] = {"_w_o.bin", "_b_o.bin", "_w.bin", "_b.bin", "_subk.bin"};
    for (size_t i = 0; i < 5; ++i) {
        // Names and tensors are paired by index, so the two arrays must stay in step. This runs
        // even when a conversion failed.
        tensors::dump_if_asked(context(), *dumps[i], name() + suffixes[i]);
    }
    return status;
}
