#ifndef SIMPLE_OZM_NN_MEM_MANAGER_H
#define SIMPLE_OZM_NN_MEM_MANAGER_H

#include <cstdint>
#include <vector>

#include "compiler/ozm_nn_mem_manager.h"

// First fit over a free list in 1024-byte steps, coalescing what comes
// back. A request rounds up to 1024; a free range that would keep less
// than 1024 bytes after it is handed out whole, so no fragment below the
// step is ever left.
//
// A request of 0 bytes (an activation that lives in a buffer of its own)
// gets a zero-length range at the first free offset without taking any of
// it. Such a range may share its offset with a real one; freeing that
// offset gives back the zero-length range first.
class OZM_NN_EXPORT simple_ozm_nn_mem_manager : public ozm_nn_mem_manager {
public:
    static constexpr uint32_t kGranule = 1024;

    struct mem_node {
        uint32_t offset;
        uint32_t size;
    };
    // Ascending offset; ranges of one list never overlap.
    typedef std::vector<mem_node> mem_list;

    simple_ozm_nn_mem_manager(uint32_t capacity, uint32_t base_offset);

    // 1 when nothing fits, the free list included.
    uint32_t alloc(uint32_t size, uint32_t& offset) override;
    uint32_t free(uint32_t offset) override;
    // Puts the whole space into the free list.
    uint32_t initialize() override;

    const mem_list& free_list() const { return free_; }
    const mem_list& used_list() const { return used_; }

private:
    // Before the first node with a greater offset, after those with an
    // equal one; the position it took.
    static mem_list::iterator insert_node(const mem_node& node, mem_list& list);
    // The first node whose offset is at least `offset`.
    static mem_list::iterator find_node(uint32_t offset, mem_list& list);
    // The first node of at least `size` bytes.
    static mem_list::iterator find_first(uint32_t size, mem_list& list);
    // Joins the free node at `at` with the neighbours it touches.
    static void merge(mem_list::iterator at, mem_list& list);

    mem_list free_;
    mem_list used_;
};

#endif
