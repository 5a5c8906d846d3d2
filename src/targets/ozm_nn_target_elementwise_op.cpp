#include "targets/ozm_nn_target_elementwise_op.h"

#include <atomic>
#include <cstring>
#include <string>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_kernel_eltwise.h"
#include "numeric/ozm_nn_helper.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

// Numbers the pairs of dump files of all add/sub targets of the process.
std::atomic<uint32_t> g_dump_counter{1};

bool same_shape(const ozm_nn_tensor& a, const ozm_nn_tensor& b) { return a.shape() == b.shape(); }

// The constant tensors by accumulator width: the coefficients get half the
// accumulator's bits, the bias all of them.
struct constant_kinds {
    int acc_bits;
    ozm_nn_data_type coeff_type;
    ozm_nn_quant coeff_quant;
    ozm_nn_data_type bias_type;
    ozm_nn_quant bias_quant;
};

bool constant_kinds_for(int acc_bits, constant_kinds& out) {
    if (acc_bits == 32) {
        out = {32, OZM_NN_DATA_UINT16,
               tensors::fixed_quant(OZM_NN_QUANT_TF16, false, 0.0f, 1.0f, 0.1f, 0, 65535),
               OZM_NN_DATA_INT32,
               tensors::fixed_quant(OZM_NN_QUANT_TF32, true, 0.0f, 1.0f, 0.1f, -2147483648LL, 2147483647LL)};
        return true;
    }
    if (acc_bits == 16) {
        out = {16, OZM_NN_DATA_UINT8, tensors::fixed_quant(OZM_NN_QUANT_TF8, false, 0.0f, 1.0f, 0.1f, 0, 255),
               OZM_NN_DATA_INT16, tensors::fixed_quant(OZM_NN_QUANT_TF16, true, 0.0f, 1.0f, 0.1f, -32768, 32767)};
        return true;
    }
    return false;
}

template <typename T>
void fill(uint8_t* data, uint32_t first, uint32_t count, T value) {
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(data + (first + i) * sizeof(T), &value, sizeof(T));
    }
}

bool kernel_op(ozm_nn_op_type op, npu_op_type& out) {
    if (op == OZM_NN_OP_ELEMENTWISE_ADD) {
        out = NPU_OP_ELEMENTWISE_ADD;
        return true;
    }
    if (op == OZM_NN_OP_ELEMENTWISE_SUB) {
        out = NPU_OP_ELEMENTWISE_SUB;
        return true;
    }
    return false;
}

}  // namespace

ozm_nn_target_elementwise_op::ozm_nn_target_elementwise_op(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                                           ozm_nn_compiler_internal& context)
    : ozm_nn_target_base(perf_model, node, context) {}

ozm_nn_target_elementwise_op::~ozm_nn_target_elementwise_op() = default;

npu_kernel_eltwise* ozm_nn_target_elementwise_op::eltwise_kernel() const {
    return static_cast<npu_kernel_eltwise*>(get_kernel());
}

uint32_t ozm_nn_target_elementwise_op::do_process() {
    npu_op_type op;
    if (!kernel_op(node().op_type(), op)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    auto kernel = std::make_unique<npu_kernel_eltwise>(name(), op);
    uint32_t status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    status = tensors::search_one(*this, std::move(kernel));
    if (status != 0) {
        return status;
    }
    return setup_hw_tensors();
}

uint32_t ozm_nn_target_elementwise_op::config_kernel(npu_kernel_eltwise& kernel) {
    const ozm_nn_multi_scalars& coeff = node().prop_container().elementwise_coefficient();
    ozm_nn_tensor* in0 = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* in1 = node().port_count(OZM_NN_PORT_INPUT) >= 2 ? port_tensor(OZM_NN_PORT_INPUT, 1) : nullptr;
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in0 == nullptr || in1 == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (!same_shape(*in0, *in1) || in0->quantization().type != in1->quantization().type) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint32_t status = config_data(kernel, NPU_DATA_INPUT, in0);
    status |= config_data(kernel, NPU_DATA_INPUT2, in1);
    status |= config_data(kernel, NPU_DATA_OUTPUT, out);
    if (coeff.size() != 2) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    kernel.set_coeff(coeff[0], coeff[1]);
    status |= tensors::finish_config(*this, kernel);
    if (!in0->storage().layout.empty()) {
        status |= setup_input_layout(kernel, 0);
    }
    return status;
}

uint32_t ozm_nn_target_elementwise_op::setup_hw_tensors() {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* in0 = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* in1 = port_tensor(OZM_NN_PORT_INPUT, 1);
    npu_kernel* kernel = get_kernel();
    if (out == nullptr || in0 == nullptr || in1 == nullptr || kernel == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    npu_data_layout_descriptor coeff_layout, bias_layout, out_layout;
    if (kernel->get_data_layout(NPU_DATA_COEFF, coeff_layout) != 0 ||
        kernel->get_data_layout(NPU_DATA_BIAS, bias_layout) != 0 ||
        kernel->get_data_layout(NPU_DATA_OUTPUT, out_layout) != 0 || coeff_layout.dim_count < 1 ||
        bias_layout.dim_count < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    constant_kinds kinds;
    if (!constant_kinds_for(acc_bits(), kinds)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    coeff_ = tensors::make("coeff", kinds.coeff_type, {1, 1, 1, static_cast<int>(coeff_layout.dims[0].size)},
                           kinds.coeff_quant);
    bias_ = tensors::make("bias", kinds.bias_type, {1, 1, 1, static_cast<int>(bias_layout.dims[0].size)},
                          kinds.bias_quant);
    if (coeff_ == nullptr || bias_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    uint32_t status = setup_tensor_storage(coeff_.get(), coeff_layout);
    status |= setup_tensor_storage(bias_.get(), bias_layout);
    status |= setup_tensor_storage(out, out_layout);
    const npu_kernel_eltwise* eltwise = eltwise_kernel();
    const uint32_t grown = tensors::cover_input_reads(
        context(), node(),
        {{in0, eltwise->read_bytes(NPU_DATA_INPUT)}, {in1, eltwise->read_bytes(NPU_DATA_INPUT2)}}, false);
    if (grown == OZM_NN_STATUS_INVALID_ARGUMENT) {
        return grown;
    }
    status |= grown;
    if (status != 0) {
        return status;
    }
    uint32_t static_size = 0, dynamic_size = 0;
    if (!tensors::add_aligned(static_size, coeff_->storage().size) ||
        !tensors::add_aligned(static_size, bias_->storage().size) ||
        !tensors::add_aligned(dynamic_size, out->storage().size)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    static_size_ = static_size;
    dynamic_size_ = dynamic_size;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_elementwise_op::set_static_base_addr(uint8_t* base) {
    const uint32_t ready = tensors::ready_to_place(*this);
    if (ready != 0) {
        return ready;
    }
    npu_kernel* kernel = get_kernel();
    if (coeff_ == nullptr || bias_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    get_data_offset(static_offset, dynamic_offset);
    const uint64_t coeff_offset = uint64_t{static_offset} + tensors::aligned(bias_->storage().size);
    if (coeff_offset > 0xFFFFFFFEu) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    bias_->storage().data = base + static_offset;
    coeff_->storage().data = base + coeff_offset;
    uint32_t status = config_mem(*kernel, NPU_DATA_BIAS, bias_.get(), static_offset, 0);
    status |= config_mem(*kernel, NPU_DATA_COEFF, coeff_.get(), static_cast<uint32_t>(coeff_offset), 0);
    return status;
}

uint32_t ozm_nn_target_elementwise_op::set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) {
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    const uint32_t base_status = ozm_nn_target_base::set_dynamic_base_addr(base, offset, which);
    if (which != 0 && which != 2) {
        return base_status;
    }
    ozm_nn_tensor* in0 = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* in1 = port_tensor(OZM_NN_PORT_INPUT, 1);
    if (in0 == nullptr || in1 == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t a = in0->storage().offset;
    const uint32_t b = in1->storage().offset;
    const uint32_t distance = a > b ? a - b : b - a;
    const bool v2 = context().get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2) == 1;
    if (distance > (v2 ? max_input_distance_v2 : max_input_distance)) {
        return OZM_NN_STATUS_INPUTS_TOO_FAR;
    }
    npu_kernel* kernel = get_kernel();
    if (kernel == nullptr) {
        return base_status;
    }
    return config_mem(*kernel, NPU_DATA_INPUT2, in1, b, 0) | base_status;
}

uint32_t ozm_nn_target_elementwise_op::generate_data() {
    npu_op_type op;
    if (!kernel_op(node().op_type(), op)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    npu_kernel_eltwise* kernel = eltwise_kernel();
    if (kernel == nullptr || coeff_ == nullptr || bias_ == nullptr || coeff_->storage().data == nullptr ||
        coeff_->storage().size == 0 || bias_->storage().data == nullptr || bias_->storage().size == 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t first = 0, second = 0;
    int32_t bias = 0;
    kernel->get_coeff_bias(first, second, bias);
    const uint32_t element = coeff_->element_size();
    const uint32_t n = element == 0 ? 0 : coeff_->storage().size / 2 / element;
    uint8_t* coeff_data = coeff_->storage().data + coeff_->storage().offset;
    uint8_t* bias_data = bias_->storage().data + bias_->storage().offset;
    if (coeff_->data_type() == OZM_NN_DATA_UINT8) {
        fill<uint16_t>(bias_data, 0, bias_->storage().size / 2, static_cast<uint16_t>(bias));
        fill<uint8_t>(coeff_data, 0, n, static_cast<uint8_t>(first));
        fill<uint8_t>(coeff_data, n, n, static_cast<uint8_t>(second));
    } else {
        fill<int32_t>(bias_data, 0, bias_->storage().size / 4, bias);
        fill<uint16_t>(coeff_data, 0, n, static_cast<uint16_t>(first));
        fill<uint16_t>(coeff_data, n, n, static_cast<uint16_t>(second));
    }
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_DUMP_TARGET_DATA) != 0) {
        const std::string k = std::to_string(g_dump_counter.fetch_add(1));
        tensors::dump_if_asked(context(), *coeff_, k + "_element_coeff.bin");
        tensors::dump_if_asked(context(), *bias_, k + "_element_b.bin");
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_elementwise_op::input_allocated(uint32_t& size, uint32_t& offset) const {
    size = input_region_size_;
    offset = input_region_offset_;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_elementwise_op::set_input_allocated(uint32_t size, uint32_t offset) {
    input_region_size_ = size;
    input_region_offset_ = offset;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_elementwise_op::input_size_required(uint32_t& size) const {
    size = 0;
    for (ozm_nn_node_base* producer : node().parents()) {
        ozm_nn_target_base* target = context().get_target(producer);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        uint32_t static_size = 0, dynamic_size = 0;
        if (target->get_data_size(static_size, dynamic_size) == 0) {
            const uint64_t sum = uint64_t{size} + dynamic_size;
            if (sum > 0xFFFFFFFFu) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            size = static_cast<uint32_t>(sum);
        }
    }
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_target_elementwise_op::is_supported_elementwise_op(ozm_nn_node& node) {
    if (node.port_count(OZM_NN_PORT_INPUT) < 2) {
        return false;
    }
    ozm_nn_tensor* a = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* b = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, 1);
    return a != nullptr && b != nullptr && same_shape(*a, *b);
}
