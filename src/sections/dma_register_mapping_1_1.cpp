// The version's map tables, computed from the register table; their
// declarations in npu_dma_register_map.h give them external linkage.
#include "sections/npu_dma_register_map.h"
#include "sections/npu_dma_register_table.h"

constexpr std::array<npu_dma_reg_field, NPU_DMA_REGISTER_COUNT_11> reg_fields_11 =
    npu_dma_table::build_map<NPU_DMA_REGISTER_COUNT_11>(NPU_VERSION_1_1);
constexpr std::array<npu_dma_register_text_row, NPU_DMA_REGISTER_COUNT_11> dma_register_fields_11 =
    npu_dma_table::build_text_order<NPU_DMA_REGISTER_COUNT_11>(NPU_VERSION_1_1);

static_assert(npu_dma_table::map_is_sound(reg_fields_11), "hardware-1.1 DMA register map");
