#include "targets/ozm_nn_target_tensors.h"

#include <limits>

#include "graph/ozm_nn_compile_prop.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_tensor_base.h"
#include "kernels/npu_kernel.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"

ozm_nn_target_tensors::owned ozm_nn_target_tensors::make(const std::string& name, ozm_nn_data_type type,
                                                         const ozm_nn_tensor_shape& shape,
                                                         const ozm_nn_quant& quant) {
    return owned(ozm_nn_factory::get().create_tensor(name, type, shape, quant));
}

ozm_nn_quant ozm_nn_target_tensors::fixed_quant(ozm_nn_quant_type kind, bool is_signed, float min,
                                                float max, float scale, int64_t qmin, int64_t qmax) {
    ozm_nn_quant q;
    q.type = kind;
    q.min = min;
    q.max = max;
    q.is_signed = is_signed;
    q.offset = 0;
    q.scale = scale;
    q.qmin = qmin;
    q.qmax = qmax;
    return q;
}

uint64_t ozm_nn_target_tensors::aligned(uint64_t bytes) {
    const uint64_t align = OZM_NN_HW_MEM_ALIGNMENT;
    return align == 0 ? bytes : (bytes + align - 1) / align * align;
}

bool ozm_nn_target_tensors::add_aligned(uint32_t& total, uint64_t bytes) {
    const uint64_t sum = uint64_t{total} + aligned(bytes);
    if (sum > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    total = static_cast<uint32_t>(sum);
    return true;
}

uint32_t ozm_nn_target_tensors::setup_subkernel_storage(
    ozm_nn_tensor& tensor, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    uint64_t bytes = tensor.element_size();
    for (const auto& p : pairs) {
        bytes *= p.second;
        if (bytes > std::numeric_limits<uint32_t>::max()) {
            return OZM_NN_STATUS_FAILURE;
        }
    }
    uint8_t* data = ozm_nn_storage_memory::allocate(bytes, false);
    if (data == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    ozm_nn_data_storage& s = tensor.storage();
    for (const auto& p : pairs) {
        s.layout.push_back({p.first, 0, p.second, p.second});
    }
    if (tensor.data_ownership()) {
        ozm_nn_storage_memory::release(s.data);
    }
    s.data = data;
    s.offset = 0;
    s.size = static_cast<uint32_t>(bytes);
    tensor.set_data_ownership(true);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_tensors::ready_to_place(const ozm_nn_target_base& target) {
    if (target.get_kernel() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return target.status() == ozm_nn_target::TARGET_PROCESSED ? OZM_NN_STATUS_OK : OZM_NN_STATUS_WRONG_STATE;
}

uint32_t ozm_nn_target_tensors::finish_config(ozm_nn_target_base& target, npu_kernel& kernel) {
    int bits = 0;
    float scale = 0.0f;
    uint32_t status = ozm_nn_kernel_status(kernel.accumulator_info(bits, scale));
    target.set_accumulator(bits, scale);
    status |= target.setup_activation(kernel);
    kernel.set_algo_config(NPU_ALGO_CONFIG_0, 1);
    kernel.set_algo_config(NPU_ALGO_CONFIG_1, 0);
    return status;
}

uint32_t ozm_nn_target_tensors::place_static(ozm_nn_target_base& target, ozm_nn_tensor* tensor, int item,
                                             uint8_t* base) {
    const uint32_t ready = ready_to_place(target);
    if (ready != 0 || tensor == nullptr) {
        return ready;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    target.get_data_offset(static_offset, dynamic_offset);
    tensor->storage().data = base + static_offset;
    return target.config_mem(*target.get_kernel(), item, tensor, static_offset, 0);
}

uint32_t ozm_nn_target_tensors::search_one(ozm_nn_target_base& target, std::unique_ptr<npu_kernel> kernel) {
    std::vector<std::unique_ptr<npu_kernel>> candidates;
    candidates.push_back(std::move(kernel));
    return target.find_best_kernel(candidates);
}

uint32_t ozm_nn_target_tensors::cover_input_reads(ozm_nn_compiler_internal& context, ozm_nn_node_base& node,
                                                  const std::vector<input_read>& reads, bool skip_constants) {
    bool grown = false;
    for (const input_read& r : reads) {
        if (r.bytes > std::numeric_limits<uint32_t>::max()) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (r.bytes > r.tensor->storage().size) {
            r.tensor->storage().size = static_cast<uint32_t>(r.bytes);
            grown = true;
        }
    }
    if (!grown) {
        return OZM_NN_STATUS_OK;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    for (ozm_nn_node_base* producer : node.parents()) {
        if (skip_constants && producer->type() == OZM_NN_NODE_CONSTANT_DATA) {
            continue;
        }
        ozm_nn_target_base* target = context.get_target(producer);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        status |= target->update_dynamic_size();
    }
    return status;
}

uint32_t ozm_nn_target_tensors::dump_if_asked(const ozm_nn_compiler_internal& context,
                                              const ozm_nn_tensor& tensor, const std::string& path) {
    if (context.get_compiling_option(OZM_NN_COMPILE_PROP_DUMP_TARGET_DATA) == 0) {
        return OZM_NN_STATUS_OK;
    }
    const auto* base = dynamic_cast<const ozm_nn_tensor_base*>(&tensor);
    return base == nullptr ? OZM_NN_STATUS_INVALID_ARGUMENT : base->dump_data(path);
}
