#ifndef OZM_NN_TARGET_IO_H
#define OZM_NN_TARGET_IO_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

// Stands for a graph INPUT or OUTPUT node; it has no kernel. A graph input
// takes the layout its first consumer's kernel reads, and lives in the
// intermediate buffer only when compile property 3 asks for it.
class OZM_NN_EXPORT ozm_nn_target_io : public ozm_nn_target_base {
public:
    using ozm_nn_target_base::ozm_nn_target_base;

    // 2 for a graph input that feeds nothing.
    uint32_t get_data_size(uint32_t& static_size, uint32_t& dynamic_size) override;
    uint32_t set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) override;

protected:
    uint32_t do_process() override;
};

#endif
