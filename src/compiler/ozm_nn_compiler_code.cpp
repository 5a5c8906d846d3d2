#include "compiler/ozm_nn_compiler_code.h"

#include <ostream>

#include "compiler/ozm_nn_assembler_file.h"
#include "compiler/ozm_nn_compiler_info.h"
#include "compiler/ozm_nn_span_ostreambuf.h"
#include "compiler/ozm_nn_target_locks.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_profiling.h"
#include "kernels/npu_bin_obj.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/ozm_nn_buffer.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"

namespace {

constexpr uint32_t kBlobAlignment = 4096;
constexpr uint32_t kCpuWrites = 2;
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

}  // namespace

ozm_nn_compiler_code::ozm_nn_compiler_code(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "code generation") {}

ozm_nn_compiler_code::~ozm_nn_compiler_code() = default;

uint32_t ozm_nn_compiler_code::cleanup() {
    assembler_.reset();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_code::compile(ozm_nn_graph_base& graph) {
    ozm_nn_profiling timer(name() + ", paralleled");
    return generate_aco(graph);
}

uint32_t ozm_nn_compiler_code::add_layers(uint32_t& layers) {
    ozm_nn_graph_traverser_base& order = *context().get_graph_traverser();
    const uint32_t single = context().get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_LAYER);
    uint32_t status = OZM_NN_STATUS_OK;
    const uint32_t count = order.count();
    for (uint32_t i = 0; i < count && status == OZM_NN_STATUS_OK; ++i) {
        ozm_nn_node_base* node = order[static_cast<int>(i)];
        if (node->type() != OZM_NN_NODE_OP) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        npu_bin_obj bin;
        {
            const std::unique_lock<std::mutex> hold = ozm_nn_target_locks::hold(locks_, target);
            if (!target->can_generate_code()) {
                continue;
            }
            status = target->get_npu_object(bin);
        }
        // Only the chosen layer goes into a single-layer blob; the others
        // still count.
        if (status == OZM_NN_STATUS_OK && (single == kAllLayers || single == layers)) {
            status = assembler_->add_npu_bin_obj(bin);
        }
        ++layers;
        if (status != OZM_NN_STATUS_OK) {
            ozm_nn_logging::error("code generation for node %s ret = %d\n", target->name().c_str(),
                                  static_cast<int>(status));
        }
    }
    return status;
}

uint32_t ozm_nn_compiler_code::generate_aco(ozm_nn_graph_base&) {
    ozm_nn_allocator* allocator = context().get_allocator();
    if (context().get_graph_traverser() == nullptr || allocator == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t alignment = context().get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2) != 0 ? 32 : 16;
    assembler_.reset(new ozm_nn_assembler_file(alignment));
    assembler_->enable_cpc_opt(context().get_compiling_option(OZM_NN_COMPILE_PROP_CPC_OPT));

    uint32_t layers = 0;
    uint32_t status = add_layers(layers);
    status |= assembler_->initialize();
    if (status != OZM_NN_STATUS_OK) {
        ozm_nn_logging::error("code generation ACO init ret = %d\n", static_cast<int>(status));
        return status;
    }
    const uint32_t total = assembler_->get_total_size();
    if (total == 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_buffer* buffer = allocator->alloc(total, kBlobAlignment, kCpuWrites);
    if (buffer == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    // From here the buffer is the metadata stage's, which also ends its CPU
    // access, whatever happens below.
    context().get_bin_info().push_back({OZM_NN_BIN_ITEM_BLOB, 0, buffer, 0, total});
    void* memory = buffer->native();
    if (memory == nullptr) {
        ozm_nn_logging::error("code generation: the blob buffer has no CPU address\n");
        return OZM_NN_STATUS_FAILURE;
    }
    // The stream covers exactly the buffer: a blob that would run past it
    // fails instead of writing behind it.
    ozm_nn_span_ostreambuf bytes(static_cast<uint8_t*>(memory), total);
    std::ostream out(&bytes);
    status = assembler_->generate_aco(out);
    return status | context().set_internal_value(OZM_NN_COMPILE_PROP_LAYER_COUNT, layers);
}
