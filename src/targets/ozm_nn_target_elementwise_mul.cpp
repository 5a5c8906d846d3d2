#include "targets/ozm_nn_target_elementwise_mul.h"

#include <string>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_kernel_eltwise_mul.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using tensors = ozm_nn_target_tensors;

constexpr npu_data_type kInputItem[2] = {NPU_DATA_INPUT, NPU_DATA_INPUT2};

}  // namespace

ozm_nn_target_elementwise_mul::ozm_nn_target_elementwise_mul(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                                             ozm_nn_compiler_internal& context)
    : ozm_nn_target_base(perf_model, node, context) {}

ozm_nn_target_elementwise_mul::~ozm_nn_target_elementwise_mul() = default;

uint32_t ozm_nn_target_elementwise_mul::do_process() {
    uint32_t status = 0;
    for (int i = 0; i < 2; ++i) {
        bool constant = false;
        status |= ozm_nn_helper::is_constant_tensor(node(), OZM_NN_PORT_INPUT, i, constant);
        constant_[i] = constant;
    }
    if (status != 0) {
        return status;
    }
    auto kernel = std::make_unique<npu_kernel_eltwise_mul>(name());
    status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    status = tensors::search_one(*this, std::move(kernel));
    if (status != 0) {
        return status;
    }
    return setup_output_tensor() | setup_const_tensor() | setup_input_tensor();
}

uint32_t ozm_nn_target_elementwise_mul::config_kernel(npu_kernel_eltwise_mul& kernel) {
    ozm_nn_tensor* in[2] = {port_tensor(OZM_NN_PORT_INPUT, 0),
                            node().port_count(OZM_NN_PORT_INPUT) >= 2 ? port_tensor(OZM_NN_PORT_INPUT, 1)
                                                                      : nullptr};
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in[0] == nullptr || in[1] == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (in[0]->shape() != in[1]->shape()) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    for (int i = 0; i < 2; ++i) {
        if (constant_[i]) {
            copies_[i] = tensors::make("const_mul_input", in[i]->data_type(), in[i]->shape(),
                                       in[i]->quantization());
            if (copies_[i] == nullptr) {
                return OZM_NN_STATUS_FAILURE;
            }
        }
    }
    uint32_t status = config_data(kernel, NPU_DATA_INPUT, in[0]);
    status |= config_data(kernel, NPU_DATA_INPUT2, in[1]);
    status |= config_data(kernel, NPU_DATA_OUTPUT, out);
    status |= tensors::finish_config(*this, kernel);
    for (int i = 0; i < 2; ++i) {
        if (!in[i]->storage().layout.empty() && !constant_[i]) {
            status |= setup_input_layout(kernel, i);
        }
    }
    return status;
}

uint32_t ozm_nn_target_elementwise_mul::setup_output_tensor() {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    npu_data_layout_descriptor layout;
    if (out == nullptr || get_kernel() == nullptr || get_kernel()->get_data_layout(NPU_DATA_OUTPUT, layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t status = setup_tensor_storage(out, layout);
    if (status == 0) {
        uint32_t size = 0;
        if (!tensors::add_aligned(size, out->storage().size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        dynamic_size_ = size;
    }
    return status;
}

uint32_t ozm_nn_target_elementwise_mul::setup_const_tensor() {
    npu_kernel* kernel = get_kernel();
    npu_data_layout_descriptor layouts[2], out_layout;
    if (kernel == nullptr || kernel->get_data_layout(NPU_DATA_INPUT, layouts[0]) != 0 ||
        kernel->get_data_layout(NPU_DATA_INPUT2, layouts[1]) != 0 ||
        kernel->get_data_layout(NPU_DATA_OUTPUT, out_layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr || port_tensor(OZM_NN_PORT_INPUT, 1) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    static_size_ = 0;
    uint32_t status = 0;
    for (int i = 0; i < 2; ++i) {
        if (!constant_[i] || copies_[i] == nullptr) {
            continue;
        }
        status |= setup_tensor_storage(copies_[i].get(), layouts[i]);
        if (!tensors::add_aligned(static_size_, uint64_t{copies_[i]->storage().size} + out_layout.header_size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    return status;
}

uint32_t ozm_nn_target_elementwise_mul::setup_input_tensor() {
    auto* kernel = static_cast<npu_kernel_eltwise_mul*>(get_kernel());
    npu_data_layout_descriptor out_layout;
    if (kernel == nullptr || kernel->get_data_layout(NPU_DATA_OUTPUT, out_layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor* in[2] = {port_tensor(OZM_NN_PORT_INPUT, 0), port_tensor(OZM_NN_PORT_INPUT, 1)};
    if (in[0] == nullptr || in[1] == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A constant's copy is laid out by the kernel, room for the last block
    // included; an activation is laid out by its producer.
    std::vector<tensors::input_read> reads;
    for (int i = 0; i < 2; ++i) {
        if (!constant_[i]) {
            reads.push_back({in[i], kernel->read_bytes(kInputItem[i])});
        }
    }
    return tensors::cover_input_reads(context(), node(), reads, true);
}

uint32_t ozm_nn_target_elementwise_mul::set_static_base_addr(uint8_t* base) {
    const uint32_t ready = tensors::ready_to_place(*this);
    if (ready != 0) {
        return ready;
    }
    npu_kernel* kernel = get_kernel();
    uint32_t static_offset = 0, dynamic_offset = 0;
    get_data_offset(static_offset, dynamic_offset);
    uint64_t place = static_offset;
    uint32_t status = 0;
    for (int i = 0; i < 2; ++i) {
        if (copies_[i] == nullptr) {
            continue;
        }
        if (i == 1 && copies_[0] != nullptr) {
            place += tensors::aligned(copies_[0]->storage().size);
        }
        if (place > 0xFFFFFFFEu) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        copies_[i]->storage().data = base + place;
        status |= config_mem(*kernel, kInputItem[i], copies_[i].get(), static_cast<uint32_t>(place),
                             network_data_buffer);
    }
    return status;
}

uint32_t ozm_nn_target_elementwise_mul::set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) {
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    npu_kernel* kernel = get_kernel();
    if (which == 0 || which == 2) {
        for (int i = 0; i < 2; ++i) {
            if (constant_[i]) {
                continue;
            }
            ozm_nn_tensor* in = node().port_count(OZM_NN_PORT_INPUT) > static_cast<uint32_t>(i)
                                    ? port_tensor(OZM_NN_PORT_INPUT, i)
                                    : nullptr;
            if (in == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            if (kernel != nullptr) {
                const uint32_t s = config_mem(*kernel, kInputItem[i], in, in->storage().offset, 0);
                if (s != 0) {
                    return s;
                }
            }
        }
    }
    if (which == 1 || which == 2) {
        // An operation node is never a graph output, so the base places
        // the output as this target must.
        return ozm_nn_target_base::set_dynamic_base_addr(base, offset, 1);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_elementwise_mul::generate_data() {
    ozm_nn_tensor* in[2] = {port_tensor(OZM_NN_PORT_INPUT, 0), port_tensor(OZM_NN_PORT_INPUT, 1)};
    if (in[0] == nullptr || in[1] == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = 0;
    for (int i = 0; i < 2; ++i) {
        if (copies_[i] == nullptr) {
            continue;
        }
        if (in[i]->shape() != copies_[i]->shape()) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        status |= ozm_nn_tensor_util::convert(*in[i], *copies_[i]);
        // A diagnostic beside the data: its outcome is not the data's.
        tensors::dump_if_asked(context(), *copies_[i], name() + "_const" + std::to_string(i) + "_o.bin");
    }
    return status;
}
