#include "runtime/wyx_stats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> raw_stats(uint32_t overall, const std::vector<uint32_t>& layers, bool extra = false) {
  std::vector<uint8_t> raw(8 + 4 * layers.size() + (extra ? 12 : 0));
  const uint32_t n = static_cast<uint32_t>(layers.size());
  std::memcpy(&raw[0], &overall, 4);
  std::memcpy(&raw[4], &n, 4);
  for (size_t i = 0; i < layers.size(); ++i) std::memcpy(&raw[8 + 4 * i], &layers[i], 4);
  if (extra)
    for (int k = 0; k < 12; ++k) raw[8 + 4 * layers.size() + k] = static_cast<uint8_t>(k + 1);
  return raw;
}

TEST(StatsTest, RawBufferSizes) {
  struct Case {
    uint32_t layers, flags, size;
  } cases[] = {{3, 2, 64}, {3, 2 | (1u << 24), 76}, {3, 1, 16}, {3, 0, 0}, {0, 1u << 24, 12}, {5, 3, 96},
               // The largest size that 32 bits hold, and the first beyond:
               // it does not wrap to a small buffer but saturates.
               {(1u << 28) - 2, 2, 0xFFFFFFF0u}, {(1u << 28) - 1, 2, 0xFFFFFFFFu}, {0xFFFFFFFFu, 3, 0xFFFFFFFFu}};
  for (const Case& k : cases) EXPECT_EQ(wyx_get_raw_stats_buf_size(k.layers, k.flags), k.size) << k.layers;
  EXPECT_EQ(wyx_raw_stats_size((1u << 28) - 1, 2), uint64_t{1} << 32);
}

TEST(StatsTest, LayersAreLaidEndToEnd) {
  // 19.2 MHz ticks: 1920 ticks are 100 us.
  const std::vector<uint8_t> raw = raw_stats(19200, {1920, 3840, 192}, true);
  wyx_stats_entry parsed[5] = {};
  ASSERT_EQ(wyx_parse_stats(2 | (1u << 24), raw.data(), static_cast<uint32_t>(raw.size()), 0, parsed, nullptr), 0u);
  EXPECT_EQ(parsed[0].start_us, 0u);
  EXPECT_EQ(parsed[0].stop_us, 1000u);
  EXPECT_EQ(parsed[1].stop_us, 100u);
  EXPECT_EQ(parsed[2].start_us, 100u);
  EXPECT_EQ(parsed[2].stop_us, 300u);
  EXPECT_EQ(parsed[3].start_us, 300u);
  EXPECT_EQ(parsed[3].stop_us, 310u);
  uint8_t extra[12];
  std::memcpy(extra, &parsed[4], 12);
  EXPECT_EQ(extra[0], 1);
  EXPECT_EQ(extra[11], 12);
}

TEST(StatsTest, ShortBuffersAreRefused) {
  const std::vector<uint8_t> raw = raw_stats(100, {1, 2, 3});
  wyx_stats_entry parsed[4] = {};
  EXPECT_EQ(wyx_parse_stats(2, raw.data(), 8 + 4 * 3 - 1, 0, parsed, nullptr), 1u);
  EXPECT_EQ(parsed[1].stop_us, 0u);
  EXPECT_EQ(wyx_parse_stats(1 | (1u << 24), raw.data(), 8 + 11, 0, parsed, nullptr), 1u);
  EXPECT_EQ(wyx_parse_stats(1, raw.data(), 8, 0, parsed, nullptr), 0u);
  EXPECT_EQ(parsed[0].stop_us, 5u);
  // Extra record alone sits at byte 0.
  EXPECT_EQ(wyx_parse_stats(1u << 24, raw.data(), 12, 0, parsed, nullptr), 0u);
}

TEST(StatsTest, TransferAndSum) {
  const wyx_stats_entry parsed[3] = {{0, 50}, {0, 20}, {20, 50}};
  wyx_stats_entry out[3] = {};
  const uint32_t map[2] = {1, 0};
  EXPECT_EQ(wyx_transfer_stats(parsed, 2, out, 3, map, 2), 0u);
  EXPECT_EQ(out[0].stop_us, 50u);
  EXPECT_EQ(out[2].stop_us, 20u);  // layer 0 goes to out[map[0] + 1]
  EXPECT_EQ(out[1].start_us, 20u);
  const uint32_t bad_map[2] = {0, 2};
  EXPECT_EQ(wyx_transfer_stats(parsed, 2, out, 3, bad_map, 2), 1u);

  wyx_stats_entry acc[3] = {};
  wyx_sum_stats(parsed, acc, 2, 2);
  wyx_sum_stats(parsed, acc, 2, 2);
  EXPECT_EQ(acc[0].start_us, 0u);
  EXPECT_EQ(acc[0].stop_us, 100u);
  EXPECT_EQ(acc[1].stop_us, 40u);
  EXPECT_EQ(acc[2].start_us, 40u);
  EXPECT_EQ(acc[2].stop_us, 100u);
}

}  // namespace
