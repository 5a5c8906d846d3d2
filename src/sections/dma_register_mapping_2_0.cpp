// The version's map tables, computed from the register table; their
// declarations in npu_dma_register_map.h give them external linkage.
#include "sections/npu_dma_register_map.h"
#include "sections/npu_dma_register_table.h"

constexpr std::array<npu_dma_reg_field, NPU_DMA_REGISTER_COUNT_20> reg_fields_20 =
    npu_dma_table::build_map<NPU_DMA_REGISTER_COUNT_20>(NPU_VERSION_2_0);
constexpr std::array<npu_dma_register_text_row, NPU_DMA_REGISTER_COUNT_20> dma_register_fields_20 =
    npu_dma_table::build_text_order<NPU_DMA_REGISTER_COUNT_20>(NPU_VERSION_2_0);

static_assert(npu_dma_table::map_is_sound(reg_fields_20), "hardware-2.0 DMA register map");
