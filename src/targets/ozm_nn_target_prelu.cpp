/*
 * Runs a PReLU as a 1x1 max pool with stride 1 and a second static input holding one 16-bit
 * coefficient per channel. config_kernel derives the coefficients' fixed-point step from the slope
 * tensor and keeps the exponent in shift_, which get_m_p_k later hands out. setup_hw_tensors sizes
 * coeff_ from the kernel's layout, set_static_base_addr places it, and generate_data converts the
 * slopes into it. These steps depend on each other in that order.
 */
#include "targets/ozm_nn_target_prelu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_iterator.h"
#include "kernels/npu_kernel_pool.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

// Fraction bits of a signed 16-bit coefficient.
constexpr int kMaxShift = 15;

}  // namespace

ozm_nn_target_prelu::ozm_nn_target_prelu(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                         ozm_nn_compiler_internal& context)
    : ozm_nn_target_base(perf_model, node, context) {}

ozm_nn_target_prelu::~ozm_nn_target_prelu() = default;

uint32_t ozm_nn_target_prelu::do_process() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The maximum over a 1x1 window is the value itself, so the pooling pass leaves the input
    // unchanged and the slopes do the work.
    auto kernel = std::make_unique<npu_kernel_pool>(name(), NPU_OP_MAX_POOL);
    uint32_t status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    // From here the kernel belongs to the target; setup_hw_tensors fetches it again with
    // get_kernel().
    status = tensors::search_one(*this, std::move(kernel));
    return status != 0 ? status : setup_hw_tensors();
}

uint32_t ozm_nn_target_prelu::config_kernel(npu_kernel_pool& kernel) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* slope = port_tensor(OZM_NN_PORT_INPUT, 1);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || slope == nullptr || out == nullptr || in->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = setup_in_out(kernel);
    if (status != 0) {
        return status;
    }
    kernel.configure_stride(1, 1);
    const int depth = in->shape()[3];
    {
        // A 1x1 window over every channel.
        tensors::owned window = tensors::make("", OZM_NN_DATA_UINT8, {1, 1, 1, depth},
                                              tensors::fixed_quant(OZM_NN_QUANT_TF8, false, 0.0f, 255.0f, 1.0f, 0, 255));
        if (window == nullptr) {
            return OZM_NN_STATUS_FAILURE;
        }
        // The window tensor lives only in this block and serves to describe the weights to the
        // kernel. No storage is reserved for it: setup_hw_tensors counts coeff_ as the sole static
        // data.
        if (config_data(kernel, NPU_DATA_WEIGHT, window.get()) != 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    float delta = 1.0f;
    // This must come before coeff_ is made, since delta becomes its scale. It also sets shift_, so
    // the scale and the shift reported by get_m_p_k stay a matching pair.
    calc_coeff_delta(*slope, delta, shift_);
    coeff_ = tensors::make("", OZM_NN_DATA_INT16, {1, 1, 1, depth},
                           tensors::fixed_quant(OZM_NN_QUANT_TF16, true, delta, delta, delta, -32768, 32767));
    if (coeff_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    status = config_data(kernel, NPU_DATA_COEFF, coeff_.get());
    // A 1x1 window at stride 1 covers each pixel exactly once and needs no padding.
    kernel.configure_padding(0, 0, static_cast<npu_padding_type>(0));
    status |= tensors::finish_config(*this, kernel);
    if (!in->storage().layout.empty()) {
        status |= setup_input_layout(kernel, 0);
    }
    return status;
}

uint32_t ozm_nn_target_prelu::calc_coeff_delta(ozm_nn_tensor& slope, float& delta, int& shift) {
    // Starting points for the search below. If the float slopes cannot be read both stay as they
    // are, the magnitude becomes the largest float, and the overflow branch gives shift 0 and
    // delta 1.
    float largest = 1.1754944e-38f;
    float smallest = 3.4028235e+38f;
    if (slope.quantization().type == OZM_NN_QUANT_NONE) {
        ozm_nn_tensor_iterator<float> values;
        if (values.set_tensor(&slope) == 0) {
            for (auto it = values.begin(); it != values.end(); ++it) {
                largest = std::max(largest, *it);
                smallest = std::min(smallest, *it);
            }
        }
    } else {
        // Quantized slopes are judged by their declared range, without reading the values.
        largest = slope.quantization().max;
        smallest = slope.quantization().min;
    }
    // Magnitudes up to 1 (a zero range included) keep all fraction bits. A
    // NaN or infinite bound says nothing about the slopes' size and is taken
    // as the widest range, the overflow case; std::max would otherwise drop a
    // NaN bound or pass it on to give the full 15 fraction bits.
    const bool finite = std::isfinite(largest) && std::isfinite(smallest);
    const float a = std::max(std::fabs(largest), std::fabs(smallest));
    // The exponent is the number of integer bits needed. A magnitude of 3.0 has log2 1.58, rounded
    // up to 2, so shift is 13, delta is 1/8192 and 3.0 is stored as 24576. A magnitude of 0.25
    // gives -2, which counts as 0, so shift is 15. Zero is handled apart because its logarithm is
    // minus infinity.
    const float bits = a > 0.0f ? std::ceil(std::log2(a)) : 0.0f;
    const int e = !finite ? kMaxShift + 1 : bits <= 0.0f ? 0 : static_cast<int>(std::min(bits, 64.0f));
    if (e <= kMaxShift) {
        shift = kMaxShift - e;
    } else {
        ozm_nn_logging::warn(std::string("warning: prelu coefficient overflow detected"));
        shift = 0;
    }
    // shift lies between 0 and 15 here, so the power of two is exact in a float.
    delta = 1.0f / static_cast<float>(1u << shift);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_prelu::setup_hw_tensors() {
    npu_kernel* kernel = get_kernel();
    if (coeff_ == nullptr || kernel == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = setup_output_tensor(*kernel, 0);
    npu_data_layout_descriptor layout;
    if (kernel->get_data_layout(NPU_DATA_COEFF, layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    status |= setup_tensor_storage(coeff_.get(), layout);
    uint32_t static_size = 0;
    if (!tensors::add_aligned(static_size, coeff_->storage().size)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The static size is stored even when an earlier step set a failure status; dynamic_size_ is
    // written on success only.
    static_size_ = static_size;
    if (status != 0) {
        return status;
    }
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    uint32_t dynamic_size = 0;
    if (out == nullptr || !tensors::add_aligned(dynamic_size, out->storage().size)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    dynamic_size_ = dynamic_size;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_prelu::set_static_base_addr(uint8_t* base) {
    return tensors::place_static(*this, coeff_.get(), NPU_DATA_COEFF, base);
}

uint32_t ozm_nn_target_prelu::generate_data() {
    // The port count is checked first, so the second input is asked for only if the node has one.
    ozm_nn_tensor* slope = node().port_count(OZM_NN_PORT_INPUT) >= 2 ? port_tensor(OZM_NN_PORT_INPUT, 1) : nullptr;
    if (slope == nullptr || coeff_ == nullptr || slope->shape().size() != 4 || coeff_->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Converting comes first because the single-slope case below spreads the element it wrote at
    // the start of coeff_.
    const uint32_t status = ozm_nn_tensor_util::convert(*slope, *coeff_);
    if (slope->shape()[3] == coeff_->shape()[3]) {
        return status;
    }
    // A slope count that is neither the channel count nor 1, such as 8 slopes for 32 channels, has
    // no defined spread.
    if (slope->shape()[3] != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    // One slope for every channel.
    ozm_nn_data_storage& s = coeff_->storage();
    // The count comes from the storage size, not the shape, so any padding elements in the layout
    // are filled as well.
    const uint32_t n = s.size / coeff_->element_size();
    uint8_t* data = s.data + s.offset;
    // Element 0 is the source, so copying starts at 1; each coefficient is two bytes wide.
    for (uint32_t i = 1; i < n; ++i) {
        std::memcpy(data + 2 * i, data, 2);
    }
    return status;
}

uint32_t ozm_nn_target_prelu::get_m_p_k(int& m, int& p, int& k, int& bits, float& scale) {
    m = 0;
    // shift_ is 0 until config_kernel has run, so this is meaningful only after processing.
    p = shift_;
    k = 0;
    bits = acc_bits();
    scale = acc_scale();
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_target_prelu::is_supported_prelu(ozm_nn_node& node) {
    if (node.port_count(OZM_NN_PORT_INPUT) < 2) {
        return false;
    }
    ozm_nn_tensor* slope = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 1);
    // Slope data must already be present, since the coefficient range and values are computed from
    // it. The rank and the channel count are not looked at here; generate_data checks those.
    return slope != nullptr && slope->storage().data != nullptr && !slope->shape().empty() &&
           slope->shape()[0] == 1;
}
