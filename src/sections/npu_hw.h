#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "numeric/npu_hw_version.h"

// The three on-chip tightly coupled memories.
enum npu_tcm_id : uint32_t {
  NPU_TCM_0 = 0,
  NPU_TCM_1 = 1,
  NPU_TCM_2 = 2,
};

// Process-wide accelerator parameters. The compiler's target stage writes
// them once per compile (through init), before any kernel or section exists;
// from then on everything else only reads them. All compiles of a process
// target the same hardware, so the only value that can differ between two
// compiles is DATA_MEM_ALIGNMENT, and that one only ever rises.
// numeric support reads VERSION through npu_hw_version's view of it.
class OZM_NN_EXPORT npu_hw {
 public:
  static uint32_t VERSION;                  // npu_version; 1 at load
  static uint32_t DMA_WORD_SIZE;            // bytes per DMA word
  static uint32_t NPU_CAL_FREQUENCY;        // compute-array clock get_time divides by
  static uint32_t NUM_INTERNAL_SYNC_FLAGS;  // sync flags the kernels may use
  static uint32_t MAX_DMA_BLOCK_COUNT;
  static uint32_t DATA_MEM_ALIGNMENT;       // 256, or 1024 once a 2.0 compile compresses
  static uint32_t KWYF_BLOCK_SIZE;          // activation-compression block, bytes

  static constexpr uint32_t TCM0_1K_ALIGNED_IN_BYTES = 128;
  static constexpr uint32_t STORE_WIDE_SIZE_IN_BYTE = 32;
  static constexpr uint32_t NUM_CUS = 32;
  static constexpr uint32_t NUM_16BIT_MACS_PER_CU = 16;
  static constexpr uint32_t NUM_8BIT_MACS_PER_CU = 32;
  static constexpr uint32_t MAX_ADDRESS = 0xFFFFFFFFu;
  static constexpr uint32_t SIG_PARENT_CHILD_STALL = 0;
  static constexpr uint32_t DMA_PADDING_LIMIT = 15;
  static constexpr uint32_t DMA_BLOCK_COUNT_LIMIT = 16384;
  static constexpr double TCM_BW_IN_GBPS = 11.2;
  static constexpr uint32_t CUB_TCM_WRRD_LATENCY_CYC = 23;

  // Sets the version and the values that follow from it. The alignment is
  // raised to 1024 only for a version other than 1 with large_data_alignment;
  // it is never lowered.
  static void init(npu_version version, bool large_data_alignment);

  // Each returns all bits set (tcm_cap: 0) for an id above 2.
  static uint32_t tcm_size(npu_tcm_id id);
  static uint32_t tcm_alignment(npu_tcm_id id);  // 0x10000 for every id on 1.1
  static uint32_t tcm_cap(npu_tcm_id id);

  static double get_time(uint32_t cycles);
  static double get_time_for_a_mac(uint32_t n);
};
