#include "sections/npu_hw.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "numeric/npu_hw_version.h"
#include "sections/npu_hw_scope.h"

namespace {

// VERSION is npu_hw's own u32; numeric support's view reads that one word,
// so a compile's init reaches the cubic approximation too.
static_assert(std::is_same_v<decltype(npu_hw::VERSION), uint32_t>);
static_assert(std::is_same_v<decltype(&npu_hw::VERSION), uint32_t*>);

TEST(NpuHwTest, NumericSupportSeesTheVersionInitSets) {
  EXPECT_EQ(&npu_hw_version::VERSION, &npu_hw::VERSION);
  for (npu_version version : {NPU_VERSION_2_0, NPU_VERSION_1_1}) {
    npu_hw_scope hw(version);
    EXPECT_EQ(npu_hw_version::VERSION, static_cast<uint32_t>(version));
  }
}

TEST(NpuHwTest, LoadTimeValuesAreHardwareOneOne) {
  EXPECT_EQ(npu_hw::VERSION, 1u);
  EXPECT_EQ(npu_hw::VERSION, static_cast<uint32_t>(NPU_VERSION_1_1));
  EXPECT_EQ(static_cast<uint32_t>(NPU_VERSION_2_0), 2u);
  EXPECT_EQ(npu_hw::DMA_WORD_SIZE, 16u);
  EXPECT_EQ(npu_hw::NPU_CAL_FREQUENCY, 700000u);
  EXPECT_EQ(npu_hw::NUM_INTERNAL_SYNC_FLAGS, 20u);
  EXPECT_EQ(npu_hw::MAX_DMA_BLOCK_COUNT, 2048u);
  EXPECT_EQ(npu_hw::DATA_MEM_ALIGNMENT, 256u);
  EXPECT_EQ(npu_hw::KWYF_BLOCK_SIZE, 256u);
}

TEST(NpuHwTest, InitSetsTheVersionDependentValues) {
  struct init_case {
    const char* name;
    npu_version version;
    bool large_alignment;
    uint32_t word, frequency, sync_flags, block_count, alignment;
  };
  const init_case cases[] = {
      {"1.1", NPU_VERSION_1_1, false, 16, 700000, 20, 2048, 256},
      {"1.1 never raises the alignment", NPU_VERSION_1_1, true, 16, 700000, 20, 2048, 256},
      {"2.0", NPU_VERSION_2_0, false, 32, 850000, 64, 32768, 256},
      {"2.0 with compression", NPU_VERSION_2_0, true, 32, 850000, 64, 32768, 1024},
  };
  for (const init_case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version, c.large_alignment);
    EXPECT_EQ(npu_hw::VERSION, static_cast<uint32_t>(c.version));
    EXPECT_EQ(npu_hw::DMA_WORD_SIZE, c.word);
    EXPECT_EQ(npu_hw::NPU_CAL_FREQUENCY, c.frequency);
    EXPECT_EQ(npu_hw::NUM_INTERNAL_SYNC_FLAGS, c.sync_flags);
    EXPECT_EQ(npu_hw::MAX_DMA_BLOCK_COUNT, c.block_count);
    EXPECT_EQ(npu_hw::DATA_MEM_ALIGNMENT, c.alignment);
    EXPECT_EQ(npu_hw::KWYF_BLOCK_SIZE, 256u);
  }
}

TEST(NpuHwTest, RaisedAlignmentSurvivesLaterCompiles) {
  npu_hw_scope first(NPU_VERSION_2_0, true);
  npu_hw::init(NPU_VERSION_2_0, false);
  EXPECT_EQ(npu_hw::DATA_MEM_ALIGNMENT, 1024u);
  npu_hw::init(NPU_VERSION_1_1, false);
  EXPECT_EQ(npu_hw::VERSION, 1u);
  EXPECT_EQ(npu_hw::DMA_WORD_SIZE, 16u);
  EXPECT_EQ(npu_hw::DATA_MEM_ALIGNMENT, 1024u);
}

TEST(NpuHwTest, TcmQueries) {
  struct tcm_case {
    uint32_t id;
    uint32_t size, cap, alignment_11, alignment_20;
  };
  const tcm_case cases[] = {
      {0, 32768, 11, 0x10000, 32768},
      {1, 65536, 13, 0x10000, 65536},
      {2, 32768, 10, 0x10000, 32768},
      {3, 0xFFFFFFFFu, 0, 0x10000, 0xFFFFFFFFu},
      {7, 0xFFFFFFFFu, 0, 0x10000, 0xFFFFFFFFu},
  };
  for (const tcm_case& c : cases) {
    SCOPED_TRACE(c.id);
    const npu_tcm_id id = static_cast<npu_tcm_id>(c.id);
    EXPECT_EQ(npu_hw::tcm_size(id), c.size);
    EXPECT_EQ(npu_hw::tcm_cap(id), c.cap);
    {
      npu_hw_scope hw(NPU_VERSION_1_1);
      EXPECT_EQ(npu_hw::tcm_alignment(id), c.alignment_11);
    }
    {
      npu_hw_scope hw(NPU_VERSION_2_0);
      EXPECT_EQ(npu_hw::tcm_alignment(id), c.alignment_20);
      EXPECT_EQ(npu_hw::tcm_size(id), c.size);
    }
  }
}

TEST(NpuHwTest, TimeFunctionsFollowTheClock) {
  {
    npu_hw_scope hw(NPU_VERSION_1_1);
    EXPECT_EQ(npu_hw::get_time(700000), 1.0);
    EXPECT_EQ(npu_hw::get_time(350000), 0.5);
    EXPECT_EQ(npu_hw::get_time_for_a_mac(200), 1.1 / (200.0 * 700000.0 * 32.0 * 1000.0));
    // The product would wrap in 32 bits long before n reaches its maximum.
    const double largest = npu_hw::get_time_for_a_mac(0xFFFFFFFFu);
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(largest, npu_hw::get_time_for_a_mac(200));
  }
  npu_hw_scope hw(NPU_VERSION_2_0);
  EXPECT_EQ(npu_hw::get_time(850000), 1.0);
  EXPECT_EQ(npu_hw::get_time_for_a_mac(1), 1.1 / (850000.0 * 32.0 * 1000.0));
}

TEST(NpuHwTest, FixedConstants) {
  EXPECT_EQ(npu_hw::TCM0_1K_ALIGNED_IN_BYTES, 128u);
  EXPECT_EQ(npu_hw::STORE_WIDE_SIZE_IN_BYTE, 32u);
  EXPECT_EQ(npu_hw::NUM_CUS, 32u);
  EXPECT_EQ(npu_hw::NUM_16BIT_MACS_PER_CU, 16u);
  EXPECT_EQ(npu_hw::NUM_8BIT_MACS_PER_CU, 32u);
  EXPECT_EQ(npu_hw::MAX_ADDRESS, 0xFFFFFFFFu);
  EXPECT_EQ(npu_hw::SIG_PARENT_CHILD_STALL, 0u);
  EXPECT_EQ(npu_hw::DMA_PADDING_LIMIT, 15u);
  EXPECT_EQ(npu_hw::DMA_BLOCK_COUNT_LIMIT, 16384u);
  EXPECT_EQ(npu_hw::TCM_BW_IN_GBPS, 11.2);
  EXPECT_EQ(npu_hw::CUB_TCM_WRRD_LATENCY_CYC, 23u);
}

}  // namespace
