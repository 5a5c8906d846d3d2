#pragma once

#include <string>

#include "graph/ozm_nn_export.h"
#include "sections/npu_dma_section.h"

// The DMA section of the write channel (TCM to DDR): registers DMA_WR_*.
// The channel has no first strides, padding, cropping, concatenation sizes
// or sign handling; the record fields for those are ignored, and the pad and
// crop records are refused with -1.
class OZM_NN_EXPORT npu_dma_section_output : public npu_dma_section {
 public:
  explicit npu_dma_section_output(std::string name);

  int config_ddr_info(const npu_dma_ddr_info& record) override;
  // A buffer count 1.1 cannot take returns -4 and leaves CLT_NUM_BUF unwritten.
  int config_tcm_info(const npu_dma_tcm_info& record) override;
  int config_block_11(const npu_dma_block_movement_11& record) override;
  int config_pad(const npu_dma_pad& record) override;
  int config_pad_11(const npu_dma_pad_11& record) override;
  int config_crop(const npu_dma_crop& record) override;
  int config_kwyf(const npu_dma_kwyf& record) override;

 protected:
  int write_general(const general_view& general) override;
};
