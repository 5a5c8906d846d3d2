#ifndef OZM_NN_ASSEMBER_LAYER_OBJ_H
#define OZM_NN_ASSEMBER_LAYER_OBJ_H

#include <cstdint>

#include "kernels/npu_bin_obj.h"

// One layer as the blob assembler keeps it: the sections its kernel lends
// (not owned; null where the layer has none) and where each piece landed
// inside the block of its kind.
struct ozm_nn_assember_layer_obj {
    npu_cal_section* cal = nullptr;
    npu_dma_section* dma[npu_data_type_count] = {};  // indexed by npu_data_type
    npu_cpc_section* cpc = nullptr;
    npu_custom_cmd_section* custom = nullptr;

    uint32_t cal_size = 0;    // the CAL piece, its lead included
    uint32_t cal_offset = 0;  // inside the chunk's CAL block
    uint32_t dma_offset[npu_data_type_count] = {};  // inside the DMA block; 0 for an empty slot
    uint32_t custom_offset = 0;                     // inside the custom block

    ozm_nn_assember_layer_obj() = default;
    explicit ozm_nn_assember_layer_obj(const npu_bin_obj& obj) : cal(obj.cal), cpc(obj.cpc), custom(obj.custom) {
        for (uint32_t i = 0; i < npu_data_type_count; ++i) {
            dma[i] = obj.dma[i];
        }
    }
};

#endif
