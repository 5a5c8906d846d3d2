// The target's side of the kernel interface: describing data items, their
// layouts and places to a kernel, and the kernel search. Members of
// ozm_nn_target_base, beside ozm_nn_target_base.cpp: one class over several
// sources.
#include <string>

#include "graph/npu_log.h"
#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "kernels/npu_kernel.h"
#include "numeric/ozm_nn_helper.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"

namespace {

// Restores the process-wide log level on every exit of the search.
class log_level_guard {
public:
    // The constructor saves the current level before setting it to 0, so nested guards would
    // unwind to the right level.
    log_level_guard() : saved_(npu_log::get_singleton()->level()) { npu_log::get_singleton()->set_level(0); }
    ~log_level_guard() { npu_log::get_singleton()->set_level(saved_); }
    // A copy would restore the level a second time, at a moment of its own, so copying is ruled
    // out.
    log_level_guard(const log_level_guard&) = delete;
    log_level_guard& operator=(const log_level_guard&) = delete;

private:
    uint32_t saved_;
};

// The element size of a tensor whose data type is outside the table reads
// as 0xFFFFFFFF, a negative size.
bool valid_element_size(const ozm_nn_tensor& tensor) {
    // Read as signed, 0xFFFFFFFF becomes -1 and is refused before it can enter a size calculation.
    // An element size of 0 passes.
    return static_cast<int32_t>(tensor.element_size()) >= 0;
}

bool is_tf_kind(ozm_nn_quant_type kind) {
    return kind == OZM_NN_QUANT_TF8 || kind == OZM_NN_QUANT_TF16 || kind == OZM_NN_QUANT_TF32;
}

}  // namespace

// Registers the candidates with the performance model, runs it, takes ownership of the winner and
// initialises that with the winning parameters. This is initialize(false); initialize_for_codegen
// later calls initialize(true) on the same kernel. The status stays at invalid argument unless a
// winner was found and initialised.
uint32_t ozm_nn_target_base::find_best_kernel(std::vector<std::unique_ptr<npu_kernel>>& candidates) {
    uint32_t status = OZM_NN_STATUS_INVALID_ARGUMENT;
    {
        // The inner block ends the guard's life before the check of candidate_count_, so the error
        // there is logged at the caller's level and not at 0.
        log_level_guard quiet;
        const int forced = static_cast<int>(context().get_compiling_option(OZM_NN_COMPILE_PROP_FORCED_KERNEL));
        ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
        if (in == nullptr) {
            candidates.clear();
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const bool unsigned_input = in->data_type() == OZM_NN_DATA_UINT8;
        // The model is held by reference and outlives this search, so registrations left from an
        // earlier one have to go first.
        perf_model_.reset();
        for (const std::unique_ptr<npu_kernel>& candidate : candidates) {
            if (candidate != nullptr) {
                candidate->enable_xtiling(xtiling_);
                perf_model_.register_kernel(*candidate);
            }
        }
        npu_kernel* chosen = nullptr;
        // Holds a copy of the winning parameters, because the result they come from is dropped by
        // the reset below, before they are applied.
        npu_param_value_set params;
        if (perf_model_.run(unsigned_input, forced) == 0) {
            candidate_count_ = perf_model_.get_candidate_count();
            const npu_perf_result* best = perf_model_.get_best(forced);
            if (best != nullptr && best->kernel != nullptr) {
                chosen = best->kernel;
                params = best->params;
            }
        }
        // The results point into the candidates: drop them before any
        // candidate goes.
        perf_model_.reset();
        for (std::unique_ptr<npu_kernel>& candidate : candidates) {
            // Matching by address finds the owner of the chosen kernel. The move empties that
            // entry, so the reset after it deletes only the losers.
            if (candidate.get() == chosen) {
                kernel_ = std::move(candidate);
            }
            candidate.reset();
        }
        // kernel_ may still hold the kernel of an earlier call when nothing was chosen, so chosen
        // is tested too.
        if (kernel_ != nullptr && chosen != nullptr) {
            // The parameters must be in place before initialize, which is the step that works with
            // them.
            for (const npu_param_value& p : params) {
                kernel_->set_param(p.key, p.value);
            }
            status = ozm_nn_kernel_status(kernel_->initialize(false));
        }
    }
    // Without any candidate the kernel status is returned in place of the invalid argument one. A
    // non-zero count without a usable best result still returns invalid argument.
    if (candidate_count_ == 0) {
        ozm_nn_logging::error("Error: Failed to find any perf candidate");
        return OZM_NN_STATUS_KERNEL;
    }
    return status;
}

// A tensor with a non-zero flag has its own buffer, named by its id. Any other tensor follows its
// reference one step and uses that tensor's id if it is flagged; failing that, it lives in the
// intermediate buffer.
uint32_t ozm_nn_target_base::get_buffer_id(ozm_nn_tensor* tensor, uint32_t& id) const {
    if (tensor == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (tensor->flag() != 0) {
        id = tensor->id();
        return OZM_NN_STATUS_OK;
    }
    // A tensor of another concrete type gives null here and is handled like one without a
    // reference.
    const auto* base = dynamic_cast<const ozm_nn_tensor_base*>(tensor);
    const ozm_nn_tensor* ref = base == nullptr ? nullptr : base->ref_tensor();
    id = ref == nullptr || ref->flag() == 0 ? intermediate_buffer : ref->id();
    return OZM_NN_STATUS_OK;
}

// Tells the kernel where a data item lies: a numeric address, the channel range taken from the
// tensor's storage layout and, unless the single buffer option is set, a symbolic address. The
// storage layout therefore has to be filled in first. Buffer id 0 asks this method to pick the
// buffer.
uint32_t ozm_nn_target_base::config_mem(npu_kernel& kernel, int type, ozm_nn_tensor* tensor,
                                        uint32_t offset, uint32_t buffer_id) {
    if (tensor == nullptr || offset == unset_offset) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint64_t channel_count = 1;
    uint32_t channel_start = 0;
    bool seen_depth = false;
    for (const ozm_nn_layout_per_dim& d : tensor->storage().layout) {
        // Depth (3) may be split over several layout entries. Their extents multiply, and the
        // start comes from the first one: extents of 4 and 8 give 32 channels. A layout without a
        // depth entry gives start 0 and count 1.
        if (d.dim != 3) {
            continue;
        }
        if (!seen_depth) {
            channel_start = d.start;
            channel_count = 1;
            seen_depth = true;
        }
        channel_count *= d.extent;
        // Checked after each factor, so the product is caught while it still fits 64 bits and
        // before it is narrowed.
        if (channel_count > ozm_nn_checked_size::kU32Limit) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    npu_mem_info info;
    info.addr = base_address_ + offset;
    info.channel_start = channel_start;
    info.channel_count = static_cast<uint32_t>(channel_count);
    uint32_t status = OZM_NN_STATUS_OK;
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_BUFFER) == 0) {
        uint32_t id = buffer_id;
        if (id == 0) {
            // Weights, biases and coefficients are constants and share the network data buffer;
            // other items are placed by their tensor.
            if (type == NPU_DATA_WEIGHT || type == NPU_DATA_BIAS || type == NPU_DATA_COEFF) {
                id = network_data_buffer;
            } else {
                status = get_buffer_id(tensor, id);
            }
        }
        if (id == intermediate_buffer || id == network_data_buffer) {
            // In the shared buffers the symbol carries the full position. With channel start 16,
            // offset 512 and base 0, an intermediate tensor gets "$_4294967294+528".
            info.addr_symbol = "$_" + std::to_string(id) + "+" +
                               std::to_string(uint64_t{channel_start} + offset + base_address_);
        } else {
            info.addr_symbol = "$_" + std::to_string(id) + "+0";
        }
    }
    if (kernel.config_data_mem_info(static_cast<npu_data_type>(type), info) != 0) {
        status |= OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return status;
}

// Describes shape and quantisation to the kernel, but neither layout nor address. The shape is
// ordered batch, height, width, depth, so {1, 32, 64, 16} becomes no 1, y 32, x 64, ni 16. A null
// tensor is refused, which lets callers pass port_tensor results directly.
uint32_t ozm_nn_target_base::config_data(npu_kernel& kernel, int type, ozm_nn_tensor* tensor) {
    if (tensor == nullptr || tensor->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor_shape& shape = tensor->shape();
    for (int d : shape) {
        // The sizes are cast to unsigned below, where -1 would turn into 4294967295. Zero is let
        // through.
        if (d < 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    const ozm_nn_quant& q = tensor->quantization();
    if (!is_tf_kind(q.type)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    npu_tensor_descriptor desc;
    desc.x = static_cast<uint32_t>(shape[2]);
    desc.y = static_cast<uint32_t>(shape[1]);
    desc.ni = static_cast<uint32_t>(shape[3]);
    desc.no = static_cast<uint32_t>(shape[0]);
    // Cast by value, so the TF members of both enums must keep the same numbers.
    desc.quant = static_cast<npu_quantization_type>(q.type);
    desc.is_signed = q.is_signed;
    desc.offset = q.offset;
    desc.delta = static_cast<double>(q.scale);
    desc.compressed = tensor->kwyf_status() == OZM_NN_KWYF_ENABLED;
    return ozm_nn_kernel_status(kernel.config_data(static_cast<npu_data_type>(type), desc));
}

uint32_t ozm_nn_target_base::setup_in_out(npu_kernel& kernel) {
    // The bitwise OR does not short-circuit: both items are configured even if one fails, and the
    // result is non-zero if either did.
    return config_data(kernel, NPU_DATA_INPUT, port_tensor(OZM_NN_PORT_INPUT, 0)) |
           config_data(kernel, NPU_DATA_OUTPUT, port_tensor(OZM_NN_PORT_OUTPUT, 0));
}

uint32_t ozm_nn_target_base::setup_input(npu_kernel& kernel) {
    return config_data(kernel, NPU_DATA_INPUT, port_tensor(OZM_NN_PORT_INPUT, 0));
}

// Replaces the layout and size of the tensor's storage with those of a kernel layout, leaving its
// offset and data pointer alone. Every check comes before the first write, so a failure leaves the
// storage as it was.
uint32_t ozm_nn_target_base::setup_tensor_storage(ozm_nn_tensor* tensor,
                                                  const npu_data_layout_descriptor& layout) {
    if (tensor == nullptr || !layout.dim_count_valid() || !valid_element_size(*tensor)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t bytes = 0;
    if (!layout.checked_size_info(tensor->element_size(), true, bytes)) {
        ozm_nn_logging::error("Error: the storage of tensor %s does not fit 32 bits", tensor->name());
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_data_layout entries;
    for (int32_t i = 0; i < layout.dim_count; ++i) {
        const npu_layout_dim& d = layout.dims[i];
        const uint32_t id = map_dimension(d.dim);
        if (id == 0xFFFFFFFFu) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // The entry holds the dimension id, the start, the valid size and the full extent.
        // layout_from_storage reads it back the same way, so the two must change together.
        entries.push_back({id, d.pad_before, d.size, d.extent()});
    }
    ozm_nn_data_storage& storage = tensor->storage();
    storage.layout = std::move(entries);
    storage.size = bytes;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::setup_output_tensor(npu_kernel& kernel, int index) {
    // Only output 0 is handled here; any other index is refused before the kernel is asked.
    if (index != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    npu_data_layout_descriptor layout;
    if (kernel.get_data_layout(NPU_DATA_OUTPUT, layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return setup_tensor_storage(port_tensor(OZM_NN_PORT_OUTPUT, 0), layout);
}

uint32_t ozm_nn_target_base::setup_input_tensor_storage(uint32_t& size, int index) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, index);
    npu_data_layout_descriptor layout;
    if (kernel_ == nullptr || in == nullptr || kernel_->get_data_layout(NPU_DATA_INPUT, layout) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Consumers whose last block reaches past the data (the element-wise
    // kernels) asked for that room while they were processed; laying the
    // graph input out for this consumer keeps it.
    const uint32_t asked = in->storage().size;
    const uint32_t status = setup_tensor_storage(in, layout);
    // If 1024 bytes were asked for and this layout needs 900, the size goes back to 1024; a layout
    // needing 1100 keeps its 1100.
    if (status == OZM_NN_STATUS_OK && asked > in->storage().size) {
        in->storage().size = asked;
    }
    size = in->storage().size;
    return status;
}

// Reverses setup_tensor_storage: the paddings are recovered from each entry's start, size and
// extent, and bytes beyond the laid-out data are reported as a header.
uint32_t ozm_nn_target_base::layout_from_storage(int index, npu_data_layout_descriptor& layout) {
    ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, index);
    if (in == nullptr || !valid_element_size(*in)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_data_storage& storage = in->storage();
    // The descriptor's dims array has a fixed length, so the count is checked before the loop
    // writes into it.
    if (storage.layout.size() > static_cast<size_t>(npu_data_layout_descriptor::max_dims)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The loop appends at dim_count, so anything the caller left in the descriptor has to be
    // cleared.
    layout = npu_data_layout_descriptor{};
    for (const ozm_nn_layout_per_dim& e : storage.layout) {
        // An extent that does not hold the start and the valid elements
        // would make the pad after wrap around.
        if (uint64_t{e.start} + e.size > e.extent) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        npu_layout_dim& d = layout.dims[layout.dim_count++];
        d.dim = map_dimension(e.dim);
        d.size = e.size;
        d.pad_before = e.start;
        // An extent of 8 with 5 valid elements from start 2 leaves a pad after of 1.
        d.pad_after = e.extent - e.size - e.start;
    }
    uint32_t data = 0;
    // The storage must hold at least the data, or the header subtraction below would wrap. With
    // 1088 bytes stored and 1024 of data, the header is 64.
    if (!layout.checked_size_info(in->element_size(), true, data) || storage.size < data) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    layout.header_size = storage.size - data;
    return OZM_NN_STATUS_OK;
}

// Gives the kernel the layout in which its input arrives. If the producer's target has a kernel,
// that kernel's output layout is used, so the producer must have chosen its kernel first.
// Otherwise the layout is rebuilt from the tensor's storage.
uint32_t ozm_nn_target_base::setup_input_layout(npu_kernel& kernel, int index) {
    const npu_data_type item = index == 0 ? NPU_DATA_INPUT : NPU_DATA_INPUT2;
    ozm_nn_port_base* port = node().get_port(OZM_NN_PORT_INPUT, index);
    // Only the first paired port is followed. A missing port or an unconnected one leaves the
    // producer null and ends in invalid argument.
    ozm_nn_port_base* peer = port == nullptr || port->pair_count() == 0 ? nullptr : port->pair_port(0);
    ozm_nn_node_base* producer = peer == nullptr ? nullptr : peer->owner();
    if (producer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    npu_data_layout_descriptor layout;
    ozm_nn_target_base* source = context().get_target(producer);
    if (source != nullptr && source->get_kernel() != nullptr) {
        if (source->get_kernel()->get_data_layout(NPU_DATA_OUTPUT, layout) != 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    } else {
        // A producer without a target is accepted only for a constant input, whose layout is then
        // read from storage. A target that merely lacks a kernel skips this test.
        if (source == nullptr) {
            bool constant = false;
            if (ozm_nn_helper::is_constant_tensor(node(), OZM_NN_PORT_INPUT, index, constant) != 0 ||
                !constant) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
        }
        const uint32_t status = layout_from_storage(index, layout);
        if (status != 0) {
            return status;
        }
    }
    return kernel.config_data_layout(item, layout) != 0 ? OZM_NN_STATUS_INVALID_ARGUMENT
                                                        : OZM_NN_STATUS_OK;
}
