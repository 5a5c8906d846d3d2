#include "compiler/ozm_nn_compiler_mem.h"

#include <algorithm>

#include "compiler/ozm_nn_compiler_info.h"
#include "compiler/simple_ozm_nn_mem_manager.h"
#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/ozm_nn_buffer.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"
#include "targets/ozm_nn_target_elementwise_op.h"

namespace {

constexpr uint32_t kUnset = ozm_nn_target_base::unset_offset;
constexpr uint32_t kBufferAlignment = 4096;
constexpr uint32_t kNetworkBufferFlags = 2;
constexpr uint32_t kIntermediateBufferFlags = 3;

bool is_op(const ozm_nn_node_base* node, ozm_nn_op_type op) {
    return node->type() == OZM_NN_NODE_OP && node->op_type() == op;
}

// Graph inputs that feed nothing take no part in the plan.
bool is_unused_input(ozm_nn_node_base* node) {
    return node->type() == OZM_NN_NODE_INPUT && node->children().empty();
}

int consumer_count(ozm_nn_node_base* node) { return static_cast<int>(node->children().size()); }

// One device buffer of `size` bytes and its CPU address; the buffer is
// given back when it has none.
uint32_t make_buffer(ozm_nn_allocator& allocator, uint32_t size, uint32_t flags, ozm_nn_buffer*& buffer,
                     uint8_t*& base) {
    buffer = allocator.alloc(size, kBufferAlignment, flags);
    if (buffer == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    base = static_cast<uint8_t*>(buffer->native());
    if (base == nullptr) {
        allocator.free(buffer);
        buffer = nullptr;
        return OZM_NN_STATUS_FAILURE;
    }
    return OZM_NN_STATUS_OK;
}

}  // namespace

ozm_nn_compiler_mem::ozm_nn_compiler_mem(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "memory planning") {}

ozm_nn_compiler_mem::~ozm_nn_compiler_mem() = default;

uint32_t ozm_nn_compiler_mem::cleanup() {
    allocator_.reset();
    static_total_ = 0;
    peak_ = 0;
    remaining_.clear();
    region_of_consumer_.clear();
    region_holder_.clear();
    region_sharers_.clear();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_mem::place_concat_consumer(ozm_nn_node_base* node, ozm_nn_node_base* concat) {
    // The producer's rows become slices of the concatenation's rows, so it
    // can feed nothing else.
    if (node->children().size() != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    ozm_nn_target_base* target = context().get_target(concat);
    if (target == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    target->get_data_offset(static_offset, dynamic_offset);
    if (dynamic_offset != kUnset) {
        return OZM_NN_STATUS_OK;
    }
    uint32_t static_size = 0, dynamic_size = 0;
    uint32_t status = target->get_data_size(static_size, dynamic_size);
    uint32_t offset = kUnset;
    if (status == OZM_NN_STATUS_OK) {
        status = allocator_->alloc(dynamic_size, offset);
    }
    target->set_data_offset(static_total_, status == OZM_NN_STATUS_OK ? offset : kUnset);
    remaining_[concat] = consumer_count(concat);
    return status;
}

uint32_t ozm_nn_compiler_mem::place_elementwise_input(ozm_nn_node_base* node, ozm_nn_node_base* consumer,
                                                      uint32_t size, bool in_intermediate, uint32_t& offset,
                                                      int& count) {
    auto* target = dynamic_cast<ozm_nn_target_elementwise_op*>(context().get_target(consumer));
    if (target == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t region_size = 0, region_offset = kUnset;
    target->input_allocated(region_size, region_offset);
    if (region_size == 0) {
        if (!in_intermediate) {
            return OZM_NN_STATUS_OK;
        }
        uint32_t need = 0;
        uint32_t status = target->input_size_required(need);
        if (status == OZM_NN_STATUS_OK) {
            status = allocator_->alloc(need, offset);
        }
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
        target->set_input_allocated(need, offset);
        region_of_consumer_[consumer] = node;
        count = consumer_count(node);
        return OZM_NN_STATUS_OK;
    }
    // The first producer took the start of the region; this one its end.
    if (size > region_size) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    offset = region_offset + region_size - size;
    auto holder = region_of_consumer_.find(consumer);
    if (holder != region_of_consumer_.end()) {
        region_holder_[node] = holder->second;
        region_sharers_[holder->second].push_back(node);
        count = consumer_count(node);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_mem::calculate_node_mem_size(ozm_nn_node_base* node, ozm_nn_target_base* target) {
    if (node == nullptr || target == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A concatenation's range is reserved by its first producer, an
    // output's by its producer.
    if (is_op(node, OZM_NN_OP_CONCAT) || node->type() == OZM_NN_NODE_OUTPUT) {
        return OZM_NN_STATUS_OK;
    }
    const bool io_in_intermediate = context().get_compiling_option(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE) != 0;
    bool in_intermediate = true;
    ozm_nn_node_base* concat = nullptr;
    ozm_nn_node_base* elementwise = nullptr;
    for (ozm_nn_node_base* consumer : node->children()) {
        if (consumer->type() == OZM_NN_NODE_OUTPUT && !io_in_intermediate) {
            in_intermediate = false;
            break;
        }
        if (is_op(consumer, OZM_NN_OP_CONCAT)) {
            concat = consumer;
        } else if (is_op(consumer, OZM_NN_OP_ELEMENTWISE_ADD) || is_op(consumer, OZM_NN_OP_ELEMENTWISE_SUB)) {
            elementwise = consumer;
        }
    }
    uint32_t status = concat == nullptr ? OZM_NN_STATUS_OK : place_concat_consumer(node, concat);
    uint32_t static_size = 0, dynamic_size = 0;
    status |= target->get_data_size(static_size, dynamic_size);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    uint32_t offset = kUnset;
    int count = -1;
    if (concat != nullptr) {
        // Placed inside the concatenation's output by its target.
    } else if (elementwise != nullptr) {
        status = place_elementwise_input(node, elementwise, dynamic_size, in_intermediate, offset, count);
    } else if (in_intermediate && dynamic_size != 0) {
        // An activation of no bytes (a graph input in its own buffer) takes
        // no range: a zero-length one would share its offset with the next
        // real range, and freeing either by that offset could give back the
        // other.
        status = allocator_->alloc(dynamic_size, offset);
        count = consumer_count(node);
    }
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    remaining_[node] = count;
    target->set_data_offset(static_total_, offset);
    uint64_t total = 0;
    if (!ozm_nn_checked_size::add(static_total_, static_size, ozm_nn_checked_size::kU32Limit, total)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    static_total_ = static_cast<uint32_t>(total);

    if (node->type() == OZM_NN_NODE_INPUT ||
        context().get_compiling_option(OZM_NN_COMPILE_PROP_MEMORY_REUSE) == 0) {
        return OZM_NN_STATUS_OK;
    }
    for (ozm_nn_node_base* producer : node->parents()) {
        if (producer->op_type() == OZM_NN_OP_NOP) {
            continue;
        }
        status = consumer_placed(producer);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_mem::consumer_placed(ozm_nn_node_base* producer) {
    int& count = remaining_[producer];
    if (count == -1) {
        return OZM_NN_STATUS_OK;
    }
    if (--count < 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (count > 0) {
        return OZM_NN_STATUS_OK;
    }
    // A part of an element-wise region frees the region through the
    // producer that reserved it, once every part is done with.
    auto held = region_holder_.find(producer);
    ozm_nn_node_base* holder = held == region_holder_.end() ? producer : held->second;
    if (remaining_[holder] > 0) {
        return OZM_NN_STATUS_OK;
    }
    auto sharers = region_sharers_.find(holder);
    if (sharers != region_sharers_.end()) {
        for (ozm_nn_node_base* sharer : sharers->second) {
            if (remaining_[sharer] > 0) {
                return OZM_NN_STATUS_OK;
            }
        }
    }
    ozm_nn_target_base* target = context().get_target(holder);
    if (target == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    target->get_data_offset(static_offset, dynamic_offset);
    if (dynamic_offset != kUnset) {
        allocator_->free(dynamic_offset);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_mem::allocate_mem(uint8_t*& static_base, uint8_t*& dynamic_base,
                                           uint32_t& dynamic_offset) {
    static_base = nullptr;
    dynamic_base = nullptr;
    dynamic_offset = 0;
    ozm_nn_allocator* allocator = context().get_allocator();
    if (allocator_ == nullptr || allocator == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    peak_ = allocator_->get_peak_size();
    const uint64_t static_size = (uint64_t{static_total_} + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    const bool single_buffer = context().get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_BUFFER) != 0;
    const uint64_t network_size = static_size + (single_buffer ? peak_ : 0);
    if (network_size > ozm_nn_checked_size::kU32Limit) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_bin_info& bins = context().get_bin_info();
    ozm_nn_buffer* network = nullptr;
    if (network_size != 0) {
        const uint32_t status =
            make_buffer(*allocator, static_cast<uint32_t>(network_size), kNetworkBufferFlags, network, static_base);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    bins.push_back({OZM_NN_BIN_ITEM_NETWORK, OZM_NN_NETWORK_DATA_ID, network, 0, static_cast<uint32_t>(network_size)});
    ozm_nn_buffer* intermediate = nullptr;
    if (peak_ != 0) {
        const uint32_t status = make_buffer(*allocator, peak_, kIntermediateBufferFlags, intermediate, dynamic_base);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    bins.push_back({OZM_NN_BIN_ITEM_INTERMEDIATE, OZM_NN_INTERMEDIATE_ID, intermediate, 0, peak_});
    if (single_buffer) {
        dynamic_offset = static_cast<uint32_t>(static_size);
        dynamic_base = static_base;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_mem::assign_node_mem(ozm_nn_node_base* node, ozm_nn_target_base* target,
                                              uint8_t* static_base, uint8_t* dynamic_base, uint32_t dynamic_offset) {
    if (node == nullptr || target == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return target->set_static_base_addr(static_base) | target->set_dynamic_base_addr(dynamic_base, dynamic_offset, 2);
}

uint32_t ozm_nn_compiler_mem::compile(ozm_nn_graph_base&) {
    allocator_ = std::make_unique<simple_ozm_nn_mem_manager>(0xFFFFFFFFu, 0);
    allocator_->initialize();
    ozm_nn_graph_traverser_base* traverser = context().get_graph_traverser();
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    for (ozm_nn_node_base* node : *traverser) {
        if (is_unused_input(node)) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        status = calculate_node_mem_size(node, target);
        if (status != OZM_NN_STATUS_OK) {
            ozm_nn_logging::error("Compiling %s = %d\n", target != nullptr ? target->name().c_str() : node->name().c_str(),
                                  static_cast<int>(status));
            break;
        }
    }
    uint8_t* static_base = nullptr;
    uint8_t* dynamic_base = nullptr;
    uint32_t dynamic_offset = 0;
    status |= allocate_mem(static_base, dynamic_base, dynamic_offset);
    for (ozm_nn_node_base* node : *traverser) {
        if (status != OZM_NN_STATUS_OK) {
            break;
        }
        if (is_unused_input(node)) {
            continue;
        }
        status = assign_node_mem(node, context().get_target(node), static_base, dynamic_base, dynamic_offset);
    }
    return status;
}
