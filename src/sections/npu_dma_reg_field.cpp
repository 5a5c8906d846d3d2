#include "sections/npu_dma_reg_field.h"

const npu_dma_field_info* npu_dma_reg_field::find(npu_dma_register_field field) const {
  for (uint32_t i = 0; i < field_count; ++i) {
    if (fields[i].field == field) {
      return &fields[i].info;
    }
  }
  return nullptr;
}
