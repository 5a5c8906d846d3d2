#include "isa/CodingBit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string Written(const CodingBit& bits) {
  std::ostringstream out;
  bits.GetCodingBits(out);
  return out.str();
}

TEST(CodingBitTest, PushCarriesIntoTheNextWordLeastSignificantFirst) {
  CodingBit bits;
  ASSERT_EQ(bits.PushBits(0, 30), 0);
  ASSERT_EQ(bits.PushBits(0xF, 4), 0);
  EXPECT_EQ(bits.words[0], 0xC0000000u);
  EXPECT_EQ(bits.words[1], 0x3u);
  EXPECT_EQ(bits.word_index, 1u);
  EXPECT_EQ(bits.bit_position, 2u);
  EXPECT_EQ(bits.total_bits, 34u);
  unsigned int out = 0;
  ASSERT_EQ(bits.ExtractBits(30, 4, out), 0);
  EXPECT_EQ(out, 0xFu);
}

TEST(CodingBitTest, ValueIsMaskedToItsWidth) {
  // Bits above nbits must not land in the bits that follow.
  CodingBit bits;
  ASSERT_EQ(bits.PushBits(0xFFFFFFFFu, 3), 0);
  ASSERT_EQ(bits.PushBits(0, 5), 0);
  EXPECT_EQ(bits.words[0], 0x7u);
  ASSERT_EQ(bits.PushBits(0xFFFFFFFFu, 26), 0);  // 8 + 26 crosses into word 1
  EXPECT_EQ(bits.words[0], 0xFFFFFF07u);
  EXPECT_EQ(bits.words[1], 0x3u);
}

TEST(CodingBitTest, WritesAtLeastOneWordAndWholeWordsLittleEndian) {
  struct Case {
    const char* name;
    int bits;
    size_t bytes;
  } cases[] = {
      {"nothing pushed", 0, 4},
      {"one instruction word", 128, 16},
      {"one bit more", 129, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodingBit bits;
    for (int left = c.bits; left > 0; left -= 32) ASSERT_EQ(bits.PushBits(0, left < 32 ? left : 32), 0);
    EXPECT_EQ(Written(bits).size(), c.bytes);
  }
  CodingBit bits;
  ASSERT_EQ(bits.PushBits(0x12345678u, 32), 0);
  EXPECT_EQ(Written(bits), std::string("\x78\x56\x34\x12", 4));
}

TEST(CodingBitTest, HoldsAtMost1023BitsAndStaysFull) {
  CodingBit bits;
  for (int i = 0; i < 31; ++i) ASSERT_EQ(bits.PushBits(0xFFFFFFFFu, 32), 0);
  ASSERT_EQ(bits.PushBits(0x7FFFFFFFu, 31), 0);
  EXPECT_EQ(bits.total_bits, 1023u);
  EXPECT_EQ(bits.PushBits(1, 1), -6);
  EXPECT_EQ(bits.PushBits(0, 1), -6);
  EXPECT_EQ(bits.total_bits, 1023u);
  EXPECT_EQ(Written(bits).size(), 128u);
}

TEST(CodingBitTest, RefusedPushWritesNothingAndLaterPushesAreRefused) {
  CodingBit bits;
  for (int i = 0; i < 31; ++i) ASSERT_EQ(bits.PushBits(0, 32), 0);
  ASSERT_EQ(bits.PushBits(0, 8), 0);
  EXPECT_EQ(bits.PushBits(0xFFFFFFFFu, 30), -6);  // would complete word 31
  EXPECT_EQ(bits.words[31], 0u);
  EXPECT_EQ(bits.PushBits(1, 1), -6);  // would fit, but the packer is full
  EXPECT_EQ(bits.total_bits, 1000u);
}

TEST(CodingBitTest, LongZeroRunEndsInTheFollowingWord) {
  CodingBit bits;
  ASSERT_EQ(bits.PushBits(1, 20), 0);
  ASSERT_EQ(bits.PushBits(0, 39), 0);
  EXPECT_EQ(bits.word_index, 1u);
  EXPECT_EQ(bits.bit_position, 27u);
  ASSERT_EQ(bits.PushBits(1, 1), 0);
  EXPECT_EQ(bits.words[1], 1u << 27);
}

TEST(CodingBitTest, RefusesPushesAndReadsItCannotHold) {
  CodingBit bits;
  EXPECT_EQ(bits.PushBits(1, 0), -4);
  EXPECT_EQ(bits.PushBits(1, -3), -4);
  EXPECT_EQ(bits.PushBits(1, 33), -4);   // only zeros run longer than a word
  ASSERT_EQ(bits.PushBits(0, 10), 0);
  EXPECT_EQ(bits.PushBits(0, 54), -4);   // would end past the following word
  EXPECT_EQ(bits.total_bits, 10u);

  unsigned int out = 7;
  EXPECT_EQ(bits.ExtractBits(-1, 4, out), -4);
  EXPECT_EQ(bits.ExtractBits(0, 0, out), -4);
  EXPECT_EQ(bits.ExtractBits(0, 33, out), -4);
  EXPECT_EQ(bits.ExtractBits(1020, 5, out), -4);
  EXPECT_EQ(out, 7u);
  EXPECT_EQ(bits.ExtractBits(1020, 4, out), 0);
  EXPECT_EQ(out, 0u);
}

}  // namespace
