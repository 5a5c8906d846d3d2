#pragma once

#include <array>
#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "sections/npu_dma_reg_field.h"
#include "sections/npu_dma_register.h"

struct npu_dma_name_row {
  uint64_t id;
  const char* name;
};

constexpr uint32_t NPU_DMA_REGISTER_COUNT_11 = 55;
constexpr uint32_t NPU_DMA_REGISTER_COUNT_20 = NPU_DMA_REGISTER_COUNT;

// Indexed by register id (or field id for dma_field_names). Complete before
// any code of the library runs; never written.
extern OZM_NN_EXPORT const std::array<npu_dma_reg_field, NPU_DMA_REGISTER_COUNT_11> reg_fields_11;
extern OZM_NN_EXPORT const std::array<npu_dma_reg_field, NPU_DMA_REGISTER_COUNT_20> reg_fields_20;
extern OZM_NN_EXPORT const std::array<npu_dma_register_text_row, NPU_DMA_REGISTER_COUNT_11> dma_register_fields_11;
extern OZM_NN_EXPORT const std::array<npu_dma_register_text_row, NPU_DMA_REGISTER_COUNT_20> dma_register_fields_20;
extern OZM_NN_EXPORT const std::array<npu_dma_name_row, NPU_DMA_REGISTER_COUNT> dma_register_id_names;
extern OZM_NN_EXPORT const std::array<npu_dma_name_row, NPU_DMA_FIELD_COUNT> dma_field_names;

// A version's register map together with its text order.
class OZM_NN_EXPORT npu_dma_register_map {
 public:
  // The tables of npu_hw::VERSION: 1.1 for 1, 2.0 for any other value.
  static const npu_dma_register_map& current();
  static const npu_dma_register_map& for_version(uint32_t version);

  // Null for a register the version does not have.
  const npu_dma_reg_field* row(npu_dma_register reg) const;
  const npu_dma_register_text_row* text_row(npu_dma_register reg) const;
  uint32_t count() const { return count_; }

  static const char* register_name(npu_dma_register reg);  // null outside 0 to 57
  static const char* field_name(npu_dma_register_field field);  // null outside 0 to 88

  constexpr npu_dma_register_map(const npu_dma_reg_field* rows, const npu_dma_register_text_row* text,
                                 uint32_t count)
      : rows_(rows), text_(text), count_(count) {}

 private:
  const npu_dma_reg_field* rows_;
  const npu_dma_register_text_row* text_;
  uint32_t count_;
};
