#pragma once

#include <string>

#include "graph/ozm_nn_export.h"
#include "sections/npu_dma_section.h"

// The DMA section of a read channel (DDR to TCM): registers DMA_RD_*.
class OZM_NN_EXPORT npu_dma_section_input : public npu_dma_section {
 public:
  explicit npu_dma_section_input(std::string name);

  int config_ddr_info(const npu_dma_ddr_info& record) override;
  // A buffer count 1.1 cannot take (not 1, 2, 4 or 8) returns -4 and leaves
  // the buffer register unwritten.
  int config_tcm_info(const npu_dma_tcm_info& record) override;
  int config_block_11(const npu_dma_block_movement_11& record) override;
  int config_pad(const npu_dma_pad& record) override;
  int config_pad_11(const npu_dma_pad_11& record) override;
  int config_crop(const npu_dma_crop& record) override;
  // With kwyf_en set on 1.1, where the read channel has no compression
  // registers, -4 and nothing is written.
  int config_kwyf(const npu_dma_kwyf& record) override;

 protected:
  int write_general(const general_view& general) override;
};
