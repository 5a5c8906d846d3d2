#ifndef OZM_NN_MEM_MANAGER_H
#define OZM_NN_MEM_MANAGER_H

#include <cstdint>

#include "graph/ozm_nn_export.h"

// Hands out byte ranges of one address space [base, base + capacity) and
// takes them back by their offset. It only plans: no memory is touched.
class OZM_NN_EXPORT ozm_nn_mem_manager {
public:
    ozm_nn_mem_manager(uint32_t capacity, uint32_t base_offset);
    virtual ~ozm_nn_mem_manager();

    ozm_nn_mem_manager(const ozm_nn_mem_manager&) = delete;
    ozm_nn_mem_manager& operator=(const ozm_nn_mem_manager&) = delete;

    // 0 and the range's offset, or nonzero when no range fits.
    virtual uint32_t alloc(uint32_t size, uint32_t& offset) = 0;
    // Returns the range handed out at exactly `offset`; nonzero when there
    // is none.
    virtual uint32_t free(uint32_t offset) = 0;
    // Bytes from the base to the end of the highest range ever handed out.
    virtual uint32_t get_peak_size() const;
    virtual uint32_t initialize() = 0;

protected:
    uint32_t capacity_;
    uint32_t base_offset_;
    uint32_t peak_ = 0;  // end offset of the highest range; 0 before any
};

#endif
