#pragma once

#include <cstdint>

#include "sections/npu_hw.h"

// Sets the hardware values as a compile for the given version would, and
// restores every one of them when the test ends, so that cases running after
// it see the values they expect.
class npu_hw_scope {
 public:
  explicit npu_hw_scope(npu_version version, bool large_data_alignment = false)
      : version_(npu_hw::VERSION),
        word_(npu_hw::DMA_WORD_SIZE),
        frequency_(npu_hw::NPU_CAL_FREQUENCY),
        sync_flags_(npu_hw::NUM_INTERNAL_SYNC_FLAGS),
        block_count_(npu_hw::MAX_DMA_BLOCK_COUNT),
        alignment_(npu_hw::DATA_MEM_ALIGNMENT),
        kwyf_block_(npu_hw::KWYF_BLOCK_SIZE) {
    npu_hw::init(version, large_data_alignment);
  }
  ~npu_hw_scope() {
    npu_hw::VERSION = version_;
    npu_hw::DMA_WORD_SIZE = word_;
    npu_hw::NPU_CAL_FREQUENCY = frequency_;
    npu_hw::NUM_INTERNAL_SYNC_FLAGS = sync_flags_;
    npu_hw::MAX_DMA_BLOCK_COUNT = block_count_;
    npu_hw::DATA_MEM_ALIGNMENT = alignment_;
    npu_hw::KWYF_BLOCK_SIZE = kwyf_block_;
  }
  npu_hw_scope(const npu_hw_scope&) = delete;
  npu_hw_scope& operator=(const npu_hw_scope&) = delete;

 private:
  uint32_t version_, word_, frequency_, sync_flags_, block_count_, alignment_, kwyf_block_;
};
