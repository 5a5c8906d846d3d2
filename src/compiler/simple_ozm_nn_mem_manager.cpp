#include "compiler/simple_ozm_nn_mem_manager.h"

#include <algorithm>

#include "graph/ozm_nn_compiler_status.h"

namespace {

uint64_t end_of(const simple_ozm_nn_mem_manager::mem_node& node) {
    return static_cast<uint64_t>(node.offset) + node.size;
}

}  // namespace

simple_ozm_nn_mem_manager::simple_ozm_nn_mem_manager(uint32_t capacity, uint32_t base_offset)
    : ozm_nn_mem_manager(capacity, base_offset) {}

uint32_t simple_ozm_nn_mem_manager::initialize() {
    insert_node(mem_node{base_offset_, capacity_}, free_);
    return OZM_NN_STATUS_OK;
}

uint32_t simple_ozm_nn_mem_manager::alloc(uint32_t size, uint32_t& offset) {
    if (free_.empty()) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (size == 0) {
        offset = free_.front().offset;
        insert_node(mem_node{offset, 0}, used_);
        return OZM_NN_STATUS_OK;
    }
    // In 64 bits: a size near 4 GiB must not round to 0.
    const uint64_t need = (static_cast<uint64_t>(size) + kGranule - 1) / kGranule * kGranule;
    if (need > capacity_) {
        return OZM_NN_STATUS_FAILURE;
    }
    auto range = find_first(static_cast<uint32_t>(need), free_);
    if (range == free_.end()) {
        return OZM_NN_STATUS_FAILURE;
    }
    mem_node used = *range;
    if (need + kGranule <= range->size) {
        used.size = static_cast<uint32_t>(need);
        range->offset += used.size;
        range->size -= used.size;
    } else {
        free_.erase(range);
    }
    insert_node(used, used_);
    peak_ = static_cast<uint32_t>(std::max<uint64_t>(peak_, end_of(used)));
    offset = used.offset;
    return OZM_NN_STATUS_OK;
}

uint32_t simple_ozm_nn_mem_manager::free(uint32_t offset) {
    // Only a range that starts exactly here: the next range up may still be
    // live, and releasing it would let two activations share bytes.
    auto range = find_node(offset, used_);
    if (range == used_.end() || range->offset != offset) {
        return OZM_NN_STATUS_FAILURE;
    }
    // A zero-length range shares its offset with the real range placed
    // there after it; it goes first, so the real one stays live.
    for (auto same = range; same != used_.end() && same->offset == offset; ++same) {
        if (same->size == 0) {
            range = same;
            break;
        }
    }
    const mem_node node = *range;
    used_.erase(range);
    if (node.size == 0) {
        return OZM_NN_STATUS_OK;  // nothing to give back
    }
    merge(insert_node(node, free_), free_);
    return OZM_NN_STATUS_OK;
}

simple_ozm_nn_mem_manager::mem_list::iterator simple_ozm_nn_mem_manager::insert_node(const mem_node& node,
                                                                                      mem_list& list) {
    auto after = std::upper_bound(list.begin(), list.end(), node.offset,
                                  [](uint32_t offset, const mem_node& n) { return offset < n.offset; });
    return list.insert(after, node);
}

simple_ozm_nn_mem_manager::mem_list::iterator simple_ozm_nn_mem_manager::find_node(uint32_t offset,
                                                                                    mem_list& list) {
    return std::lower_bound(list.begin(), list.end(), offset,
                            [](const mem_node& n, uint32_t value) { return n.offset < value; });
}

simple_ozm_nn_mem_manager::mem_list::iterator simple_ozm_nn_mem_manager::find_first(uint32_t size,
                                                                                     mem_list& list) {
    return std::find_if(list.begin(), list.end(), [size](const mem_node& n) { return n.size >= size; });
}

void simple_ozm_nn_mem_manager::merge(mem_list::iterator at, mem_list& list) {
    if (std::next(at) != list.end() && end_of(*at) == std::next(at)->offset) {
        at->size += std::next(at)->size;
        list.erase(std::next(at));
    }
    if (at != list.begin() && end_of(*std::prev(at)) == at->offset) {
        std::prev(at)->size += at->size;
        list.erase(at);
    }
}
