#include "platform/sim_npu_address_space.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kBase = 0x10000;

// A step: take `pages` pages (expecting the address `page` pages above the
// base, or nothing when `page` is -1), or give back what an earlier step
// took.
struct step {
  enum { take, give_back } op;
  uint32_t pages;
  int page;    // take: expected page offset, -1 for none
  int taken;   // give_back: index of the step that took the range
};

struct address_case {
  const char* name;
  uint32_t space_pages;
  uint32_t quarantine_pages;
  std::vector<step> steps;
};

// Every range is followed by its guard page, so a take of n pages uses n + 1.
const address_case kCases[] = {
    {"a range and its guard exactly fill the space", 8, 0, {{step::take, 7, 0, 0}, {step::take, 1, -1, 0}}},
    {"one page more than the space holds", 8, 0, {{step::take, 8, -1, 0}}},
    {"neighbours are a guard page apart", 8, 0, {{step::take, 1, 0, 0}, {step::take, 2, 2, 0}}},
    {"a freed range waits while the quarantine holds it",
     16,
     4,
     {{step::take, 1, 0, 0},
      {step::give_back, 1, 0, 0},
      {step::take, 1, 2, 0},
      {step::give_back, 1, 0, 2},
      // 4 pages quarantined: exactly the budget, so the first range waits.
      {step::take, 1, 4, 0},
      {step::give_back, 1, 0, 4},
      // 6 pages pass the budget: the oldest range is free again.
      {step::take, 1, 0, 0}}},
    {"a quarantined range is taken back when nothing else fits",
     4,
     100,
     {{step::take, 1, 0, 0},
      {step::take, 1, 2, 0},
      {step::give_back, 1, 0, 0},
      {step::give_back, 1, 0, 1},
      // 4 pages are needed: both quarantined ranges, merged.
      {step::take, 3, 0, 0}}},
    {"a freed range merges with free space on both sides",
     6,
     0,
     {{step::take, 1, 0, 0},
      {step::take, 1, 2, 0},
      {step::take, 1, 4, 0},
      {step::give_back, 1, 0, 0},
      {step::give_back, 1, 0, 2},
      {step::give_back, 1, 0, 1},
      {step::take, 5, 0, 0}}},
    {"nothing fits even with the quarantine emptied",
     4,
     100,
     {{step::take, 1, 0, 0}, {step::give_back, 1, 0, 0}, {step::take, 4, -1, 0}, {step::take, 3, 0, 0}}},
};

TEST(SimNpuAddressSpaceTest, TakesAndGivesBackAsTheQuarantineAllows) {
  for (const address_case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim_npu_address_space space(kBase, kBase + uint64_t{c.space_pages} * kPage, uint64_t{c.quarantine_pages} * kPage);
    std::vector<uint32_t> addrs(c.steps.size(), 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const step& s = c.steps[i];
      SCOPED_TRACE(i);
      if (s.op == step::give_back) {
        space.give_back(addrs[static_cast<size_t>(s.taken)], s.pages * kPage);
        continue;
      }
      addrs[i] = space.take(s.pages * kPage);
      EXPECT_EQ(addrs[i], s.page < 0 ? 0u : kBase + static_cast<uint32_t>(s.page) * kPage);
    }
  }
}

TEST(SimNpuAddressSpaceTest, TheQuarantineKeepsAtMostItsBudget) {
  sim_npu_address_space space(kBase, kBase + 64 * kPage, 5 * kPage);
  // Each range is 2 pages with its guard: two fit the budget of 5, a third
  // would pass it.
  for (int i = 0; i < 10; ++i) space.give_back(space.take(kPage), kPage);
  EXPECT_EQ(space.quarantined_bytes(), 4u * kPage);
  // A lower budget lets the oldest range go at once.
  space.set_quarantine_limit(2 * kPage);
  EXPECT_EQ(space.quarantined_bytes(), 2u * kPage);
}

// The device's own space: 0x10000000 up to 0xFFFFF000.
TEST(SimNpuAddressSpaceTest, TheDeviceSpaceHoldsOneRangeOfAllButTheGuardPage) {
  const uint32_t all = static_cast<uint32_t>(0xFFFFF000ull - 0x10000000ull - kPage);
  {
    sim_npu_address_space space;
    EXPECT_EQ(space.take(all), 0x10000000u);
    EXPECT_EQ(space.take(kPage), 0u);
  }
  sim_npu_address_space space;
  EXPECT_EQ(space.take(all + kPage), 0u);
}

}  // namespace
