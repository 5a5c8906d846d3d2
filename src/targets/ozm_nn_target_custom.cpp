/*
 * Builds and describes the single kernel that hands a node to the firmware. do_process configures
 * the kernel from the node's first input and output, passes ownership to the base class, stores
 * the kernel's output layout on the output tensor, then copies both tensors' descriptions into the
 * kernel. The order matters because the descriptions include storage layouts and sizes that the
 * earlier steps fill in. Nonzero statuses mean failure.
 */
#include "targets/ozm_nn_target_custom.h"

#include <memory>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_custom_kernel.h"
#include "targets/ozm_nn_target_tensors.h"

ozm_nn_target_custom::ozm_nn_target_custom(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                           ozm_nn_compiler_internal& context)
    : ozm_nn_target_base(perf_model, node, context) {}

ozm_nn_target_custom::~ozm_nn_target_custom() = default;

uint32_t ozm_nn_target_custom::do_process() {
    if (port_tensor(OZM_NN_PORT_INPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    auto kernel = std::make_unique<npu_custom_kernel>(name(), static_cast<uint32_t>(node().op_type()));
    const uint32_t status = config_kernel(*kernel);
    if (status != 0) {
        return status;
    }
    // The reference is taken before the move because the unique_ptr is empty afterwards. Adoption
    // has to precede setup_hw_tensors, which fetches the kernel through get_kernel() and rejects
    // null.
    npu_custom_kernel& chosen = *kernel;
    adopt_kernel(std::move(kernel));
    const uint32_t hw = setup_hw_tensors();
    return hw != 0 ? hw : configure_custom_info(chosen);
}

uint32_t ozm_nn_target_custom::config_kernel(npu_custom_kernel& kernel) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    if (in == nullptr || port_tensor(OZM_NN_PORT_OUTPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Statuses are combined with OR, so the later steps still run after a failure and any nonzero
    // part makes the total nonzero.
    uint32_t status = setup_in_out(kernel) | ozm_nn_kernel_status(kernel.setup_data_layout());
    if (in->storage().layout.empty()) {
        // A graph input nobody laid out yet takes the firmware's layout.
        npu_data_layout_descriptor layout;
        if (kernel.get_data_layout(NPU_DATA_INPUT, layout) != 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        status |= setup_tensor_storage(in, layout);
    }
    return status | setup_input_layout(kernel, 0);
}

uint32_t ozm_nn_target_custom::setup_hw_tensors() {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    npu_kernel* kernel = get_kernel();
    if (out == nullptr || kernel == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    npu_data_layout_descriptor layout;
    const int found = kernel->get_data_layout(NPU_DATA_OUTPUT, layout);
    if (found != 0) {
        return static_cast<uint32_t>(found);
    }
    const uint32_t status = setup_tensor_storage(out, layout);
    if (status == 0) {
        // add_aligned accumulates into a size that starts at 0, so dynamic_size_ covers this one
        // output. It is assigned only after both the storage setup and the addition succeed.
        uint32_t size = 0;
        if (!ozm_nn_target_tensors::add_aligned(size, out->storage().size)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        dynamic_size_ = size;
    }
    return status;
}

uint32_t ozm_nn_target_custom::configure_op_params(npu_custom_kernel& kernel, const std::vector<uint32_t>& params) {
    return ozm_nn_kernel_status(kernel.configure_op_params(params));
}

uint32_t ozm_nn_target_custom::configure_custom_info(npu_custom_kernel& kernel) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The results are not tested because configure_tensor returns OK on its only path.
    configure_tensor(*in, kernel, NPU_DATA_INPUT);
    configure_tensor(*out, kernel, NPU_DATA_OUTPUT);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_custom::configure_tensor(ozm_nn_tensor& tensor, npu_custom_kernel& kernel, int role) {
    npu_custom_tensor record;
    record.id = tensor.id();
    record.valid = true;
    record.type = static_cast<uint32_t>(role);
    for (int d : tensor.shape()) {
        record.shape.push_back(static_cast<uint32_t>(d));
    }
    record.quant_type = static_cast<uint32_t>(tensor.quantization().type);
    record.quant_offset = tensor.quantization().offset;
    record.quant_scale = tensor.quantization().scale;
    // Layout entries keep their order, and the storage size is copied as it stands now, so later
    // changes to the tensor's storage do not reach this record.
    for (const ozm_nn_layout_per_dim& e : tensor.storage().layout) {
        record.layout.push_back({static_cast<int32_t>(e.dim), static_cast<int32_t>(e.start),
                                 static_cast<int32_t>(e.size), static_cast<int32_t>(e.extent)});
    }
    record.mem_size = tensor.storage().size;
    kernel.configure_tensor(static_cast<npu_data_type>(role), record);
    return OZM_NN_STATUS_OK;
}
