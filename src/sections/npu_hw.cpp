#include "sections/npu_hw.h"

namespace {

struct tcm_row {
  uint32_t size;
  uint32_t cap;
};

// Indexed by npu_tcm_id.
constexpr tcm_row kTcms[] = {
    {32768, 11},
    {65536, 13},
    {32768, 10},
};
constexpr uint32_t kTcmCount = sizeof(kTcms) / sizeof(kTcms[0]);

constexpr uint32_t kNoValue = 0xFFFFFFFFu;

}  // namespace

uint32_t npu_hw::VERSION = NPU_VERSION_1_1;
// Bound to an object of static storage: constant-initialised, so the view
// holds before any initialiser of another unit reads it.
const uint32_t& npu_hw_version::VERSION = npu_hw::VERSION;
uint32_t npu_hw::DMA_WORD_SIZE = 16;
uint32_t npu_hw::NPU_CAL_FREQUENCY = 700000;
uint32_t npu_hw::NUM_INTERNAL_SYNC_FLAGS = 20;
uint32_t npu_hw::MAX_DMA_BLOCK_COUNT = 2048;
uint32_t npu_hw::DATA_MEM_ALIGNMENT = 256;
uint32_t npu_hw::KWYF_BLOCK_SIZE = 256;

void npu_hw::init(npu_version version, bool large_data_alignment) {
  VERSION = version;
  if (version == NPU_VERSION_1_1) {
    DMA_WORD_SIZE = 16;
    NPU_CAL_FREQUENCY = 700000;
    NUM_INTERNAL_SYNC_FLAGS = 20;
    MAX_DMA_BLOCK_COUNT = 2048;
    return;
  }
  DMA_WORD_SIZE = 32;
  NPU_CAL_FREQUENCY = 850000;
  NUM_INTERNAL_SYNC_FLAGS = 64;
  MAX_DMA_BLOCK_COUNT = 32768;
  if (large_data_alignment) {
    DATA_MEM_ALIGNMENT = 1024;
  }
}

uint32_t npu_hw::tcm_size(npu_tcm_id id) {
  return id < kTcmCount ? kTcms[id].size : kNoValue;
}

uint32_t npu_hw::tcm_alignment(npu_tcm_id id) {
  if (VERSION == NPU_VERSION_1_1) {
    return 0x10000;
  }
  return tcm_size(id);
}

uint32_t npu_hw::tcm_cap(npu_tcm_id id) {
  return id < kTcmCount ? kTcms[id].cap : 0;
}

double npu_hw::get_time(uint32_t cycles) {
  return static_cast<double>(cycles) / static_cast<double>(NPU_CAL_FREQUENCY);
}

double npu_hw::get_time_for_a_mac(uint32_t n) {
  // Formed in double so that large n can neither wrap nor reach zero.
  return 1.1 / (static_cast<double>(n) * static_cast<double>(NPU_CAL_FREQUENCY) * 32.0 * 1000.0);
}
