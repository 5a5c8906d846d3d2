/*
 * Serves the later stages from a target whose kernel is already known: data sizes, buffer
 * placement and generated output. A kernel arrives through adopt_kernel or find_best_kernel; the
 * generating methods then initialise it for code generation and have it write assembly text, a
 * performance row or a binary object. get_data_size and the base address setters succeed only
 * while the status is TARGET_PROCESSED. The dynamic offset stored by set_data_offset is added in
 * by set_dynamic_base_addr, so it has to be set before that call.
 */
#include "targets/ozm_nn_target_base.h"

#include <ostream>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_kernel.h"
#include "numeric/ozm_nn_cubic_base.h"
#include "targets/ozm_nn_compiler_internal.h"

extern "C" {
uint32_t OZM_NN_HW_MEM_ALIGNMENT = 256;
}

// For 12 and 18 the pair (a, b) goes (12, 18), (18, 12), (12, 6), (6, 0), and 6 is returned. A
// smaller first operand costs just one extra round that swaps the two.
int find_gcd(int a, int b) {
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

namespace {

// Tensor dimension id (0 batch, 1 height, 2 width, 3 depth) to kernel layout
// kind (4 no, 2 y, 1 x, 3 ni) and back.
constexpr uint32_t kDimensionMap[] = {4, 2, 1, 3, 0};

}  // namespace

uint32_t ozm_nn_target_base::map_dimension(uint32_t id_or_kind) {
    return id_or_kind < sizeof(kDimensionMap) / sizeof(kDimensionMap[0]) ? kDimensionMap[id_or_kind]
                                                                        : 0xFFFFFFFFu;
}

ozm_nn_target_base::ozm_nn_target_base(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                       ozm_nn_compiler_internal& context)
    : ozm_nn_target(node, context),
      perf_model_(perf_model),
      base_address_(context.get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_BUFFER)) {}

// Defined here because the header only forward-declares npu_kernel and ozm_nn_cubic_base, and
// unique_ptr needs the complete types to delete them.
ozm_nn_target_base::~ozm_nn_target_base() = default;

ozm_nn_tensor* ozm_nn_target_base::port_tensor(ozm_nn_port_type type, int index) const {
    ozm_nn_port_base* port = node().get_port(type, index);
    return port == nullptr ? nullptr : port->tensor();
}

void ozm_nn_target_base::adopt_kernel(std::unique_ptr<npu_kernel> kernel) { kernel_ = std::move(kernel); }

bool ozm_nn_target_base::can_generate_code() const { return kernel_ != nullptr; }

// The callers set codegen_initialized_, not this method. generate_code returns before setting it
// when initialisation fails, so its next call tries again. kernel_ must not be null here; each
// caller checks that first.
uint32_t ozm_nn_target_base::initialize_for_codegen() {
    if (codegen_initialized_) {
        return OZM_NN_STATUS_OK;
    }
    return ozm_nn_kernel_status(kernel_->initialize(true));
}

uint32_t ozm_nn_target_base::generate_code(std::ostream& os) {
    if (kernel_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t init = initialize_for_codegen();
    if (init != 0) {
        ozm_nn_logging::error("Error: Failed to initialize kernel during codegen.");
        return init;
    }
    const uint32_t status = ozm_nn_kernel_status(kernel_->generate_acs(os));
    codegen_initialized_ = true;
    return status;
}

uint32_t ozm_nn_target_base::generate_config(std::ostream& os) {
    if (kernel_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t status = initialize_for_codegen();
    kernel_->dump_op_info(os);
    codegen_initialized_ = true;
    return status;
}

uint32_t ozm_nn_target_base::get_npu_object(npu_bin_obj& bin) {
    if (kernel_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t status = initialize_for_codegen();
    // The statuses are ORed, so the result is non-zero when either the initialisation or the
    // object request failed.
    const uint32_t result = status | ozm_nn_kernel_status(kernel_->get_npu_obj(bin));
    codegen_initialized_ = true;
    return result;
}

uint32_t ozm_nn_target_base::get_data_size(uint32_t& static_size, uint32_t& dynamic_size) {
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    static_size = static_size_;
    dynamic_size = dynamic_size_;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::set_static_base_addr(uint8_t*) {
    return status() == TARGET_PROCESSED ? OZM_NN_STATUS_OK : OZM_NN_STATUS_WRONG_STATE;
}

uint32_t ozm_nn_target_base::set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) {
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    // The input address comes from the offset already held in the tensor's storage, not from the
    // arguments, which apply to the output alone. Buffer id 0 leaves the choice of buffer to
    // config_mem.
    if ((which == 0 || which == 2) && node().type() != OZM_NN_NODE_INPUT) {
        ozm_nn_tensor* in = port_tensor(OZM_NN_PORT_INPUT, 0);
        if (in == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (kernel_ != nullptr) {
            const uint32_t status = config_mem(*kernel_, NPU_DATA_INPUT, in, in->storage().offset, 0);
            if (status != 0) {
                return status;
            }
        }
    }
    if ((which == 1 || which == 2) && node().type() != OZM_NN_NODE_OUTPUT) {
        ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
        if (out == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        uint64_t at = offset;
        // An unset dynamic offset is the marker 0xFFFFFFFF and must not be added; the caller's
        // offset then stands alone. A failed addition returns before the output tensor's storage
        // is changed.
        if (dynamic_offset_ != unset_offset &&
            !ozm_nn_checked_size::add(offset, dynamic_offset_, ozm_nn_checked_size::kU32Limit - 1, at)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        out->storage().offset = static_cast<uint32_t>(at);
        out->storage().data = base;
        if (kernel_ != nullptr) {
            return config_mem(*kernel_, NPU_DATA_OUTPUT, out, static_cast<uint32_t>(at), 0);
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::generate_data() { return OZM_NN_STATUS_OK; }

uint32_t ozm_nn_target_base::get_candidate_count() const { return candidate_count_; }

uint32_t ozm_nn_target_base::get_cubic_info(ozm_nn_cubic_base** out) {
    // The pointer handed out stays owned by the target. It exists only after setup_cubic has run
    // for a cubic activation.
    if (cubic_ == nullptr) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    *out = cubic_.get();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::update_dynamic_size() {
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Rounds the output size up to a multiple of the alignment in 64 bits, so that adding align -
    // 1 cannot wrap. With an alignment of 256, a size of 300 gives 555 / 256 * 256 = 512, while 0
    // stays 0. The global is read at each call, so a later change to it affects only sizes
    // computed afterwards.
    const uint64_t align = OZM_NN_HW_MEM_ALIGNMENT == 0 ? 1 : OZM_NN_HW_MEM_ALIGNMENT;
    const uint64_t rounded = (uint64_t{out->storage().size} + align - 1) / align * align;
    if (rounded > ozm_nn_checked_size::kU32Limit) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    dynamic_size_ = static_cast<uint32_t>(rounded);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::set_data_offset(uint32_t static_offset, uint32_t dynamic_offset) {
    static_offset_ = static_offset;
    dynamic_offset_ = dynamic_offset;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::get_data_offset(uint32_t& static_offset, uint32_t& dynamic_offset) const {
    static_offset = static_offset_;
    dynamic_offset = dynamic_offset_;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_base::enable_xtiling(bool enable) {
    // Takes effect at the next find_best_kernel, which hands the flag to every candidate; a kernel
    // already held is not told.
    xtiling_ = enable;
    return OZM_NN_STATUS_OK;
}
