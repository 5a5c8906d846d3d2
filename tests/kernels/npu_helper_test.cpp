#include "kernels/npu_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(NpuHelperTest, FactorizeMovesSmallPrimesIntoTheSecondFactor) {
  struct Case {
    uint32_t n, limit;
    int status;
    uint32_t a, b;
  };
  const Case cases[] = {
      {16384, 16384, 0, 16384, 1},  // fits as it is
      {40000, 16384, 0, 10000, 4},  // 2 taken twice
      {65536 * 2, 65535, 0, 32768, 4},
  };
  for (const Case& c : cases) {
    uint32_t a = 0, b = 0;
    EXPECT_EQ(npu_helper::factorize(c.n, c.limit, a, b), c.status) << c.n;
    EXPECT_EQ(a, c.a) << c.n;
    EXPECT_EQ(b, c.b) << c.n;
  }
  uint32_t a = 0, b = 0;
  // After 2 is taken out, 16411 is still above the limit and no table prime
  // divides it.
  EXPECT_EQ(npu_helper::factorize(32822, 16384, a, b), -1);
  // 181 is past the table: a prime of 181 squared cannot be split.
  EXPECT_EQ(npu_helper::factorize(181u * 181u, 100, a, b), -1);
}

TEST(NpuHelperTest, BytesPerValueCountsTf64AsFour) {
  const uint32_t expected[] = {4, 1, 2, 1, 2, 4, 4};
  for (uint32_t q = 0; q < 7; ++q) {
    EXPECT_EQ(npu_helper::get_bpv(static_cast<npu_quantization_type>(q)), expected[q]) << q;
  }
}

TEST(NpuHelperTest, PadBottomRefusesSixteenOrMore) {
  EXPECT_EQ(npu_helper::calc_pad_bottom(10, 20, 0), 0);
  EXPECT_EQ(npu_helper::calc_pad_bottom(35, 20, 0), 15);
  EXPECT_EQ(npu_helper::calc_pad_bottom(36, 20, 0), -1);
}

TEST(NpuHelperTest, AddOffsetToSymbolAddsToTheByteCount) {
  struct Case {
    const char* symbol;
    uint32_t offset;
    const char* expected;
  };
  const Case cases[] = {
      {"$_7+100", 28, "$_7+128"},
      {"$_7", 28, "$_7+28"},
      {"$_7+100", 0, "$_7+100"},
      {"", 28, ""},
      {"$_3+4294967295", 1, "$_3+0"},  // u32 arithmetic, printed unsigned
  };
  for (const Case& c : cases) {
    std::string s = c.symbol;
    EXPECT_EQ(npu_helper::add_offset_to_addr_symbol(s, c.offset), 0);
    EXPECT_EQ(s, c.expected) << c.symbol;
  }
}

TEST(NpuHelperTest, FitInTcmDoesNotWrapAnOversizeProduct) {
  EXPECT_TRUE(npu_helper::fit_in_tcm(2, 4, 8, 16, 32, 1, 32768));   // exactly fits
  EXPECT_FALSE(npu_helper::fit_in_tcm(2, 4, 8, 16, 32, 1, 32767));  // one past
  // 65536 * 65536 wraps to 0 in 32 bits.
  EXPECT_FALSE(npu_helper::fit_in_tcm(65536, 65536, 1, 1, 1, 1, 32768));
  EXPECT_TRUE(npu_helper::fit_in_tcm(65536, 65536, 0, 1, 1, 1, 32768));
  // 2^64 and 2^66 wrap to 0 in 64 bits.
  EXPECT_FALSE(npu_helper::fit_in_tcm(65536, 65536, 65536, 65536, 1, 1, 0xFFFFFFFFu));
  EXPECT_FALSE(npu_helper::fit_in_tcm(2048, 2048, 2048, 2048, 2048, 2048, 0xFFFFFFFFu));
  // The largest 32-bit factors: exactly the capacity fits.
  EXPECT_TRUE(npu_helper::fit_in_tcm(0xFFFFFFFFu, 1, 1, 1, 1, 1, 0xFFFFFFFFu));
}

TEST(NpuHelperTest, DmaPaddingNeedsNearCoverAndBoundedReach) {
  // One block, or no padding: nothing to check.
  EXPECT_TRUE(npu_helper::verify_dma_padding(1, 4, 3, 1, 10, 3));
  EXPECT_TRUE(npu_helper::verify_dma_padding(4, 4, 0, 1, 10, 3));
  // 2 blocks of 5 at stride 1 with a 3-wide window and pad 1: reach
  // 3 + (5 - 1) = 7 <= 10 + 1.
  EXPECT_TRUE(npu_helper::verify_dma_padding(2, 5, 1, 1, 10, 3));
  // Reach exactly at e + c passes, one past fails.
  EXPECT_TRUE(npu_helper::verify_dma_padding(2, 5, 1, 1, 6, 3));
  EXPECT_FALSE(npu_helper::verify_dma_padding(2, 5, 1, 1, 5, 3));
  // The first block must cover the near padding: d * b >= c.
  EXPECT_FALSE(npu_helper::verify_dma_padding(2, 1, 2, 1, 10, 3));
}

}  // namespace
