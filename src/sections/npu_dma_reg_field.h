#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "sections/npu_dma_register.h"

// The rows of a version's register map and of its text order, as the
// register table (npu_dma_register_table.h) computes them and the map
// (npu_dma_register_map) hands them out.

// Where a field sits in its register's word: bits lsb to lsb + width - 1.
struct npu_dma_field_info {
  uint32_t lsb = 0;
  uint32_t width = 0;
};

struct npu_dma_field_place {
  npu_dma_register_field field{};
  npu_dma_field_info info{};
};

constexpr uint32_t NPU_DMA_MAX_FIELDS = 20;

// One register of a version's map. The fields form an ordered map from
// field id to place: the first field_count entries, ascending by id. A
// register may have none on a version (it exists but takes no writes).
struct OZM_NN_EXPORT npu_dma_reg_field {
  npu_dma_register reg{};
  uint32_t offset = 0;         // byte offset of its word in the channel's block
  uint32_t default_value = 0;  // the word before any field is written
  uint32_t field_count = 0;
  npu_dma_field_place fields[NPU_DMA_MAX_FIELDS] = {};

  const npu_dma_field_info* find(npu_dma_register_field field) const;
};

// The order in which the listing prints a register's fields: the first
// count entries of fields; the rest are 0.
struct npu_dma_register_text_row {
  uint32_t reg = 0;
  uint32_t count = 0;
  uint32_t fields[NPU_DMA_MAX_FIELDS] = {};
};
