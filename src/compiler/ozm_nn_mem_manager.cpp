/*
 * Stores the managed range for derived allocators and reports their peak relative to the base.
 */
#include "compiler/ozm_nn_mem_manager.h"

ozm_nn_mem_manager::ozm_nn_mem_manager(uint32_t capacity, uint32_t base_offset)
    : capacity_(capacity), base_offset_(base_offset) {}

ozm_nn_mem_manager::~ozm_nn_mem_manager() = default;

// Before the first allocation the peak is 0, and subtracting a nonzero base would wrap.
uint32_t ozm_nn_mem_manager::get_peak_size() const { return peak_ == 0 ? 0 : peak_ - base_offset_; }
