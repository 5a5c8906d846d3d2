/*
 * Exercises the bookkeeping of eleven registers, numbered 0 to 10, each with four slots and four
 * tags. getRsb maps a block and an operand to a register, getRss hands out the slots of that
 * register, and getTag and useTag work on one shared record of taken tags. Each test starts with a
 * fresh manager, because slots and tags already taken change later answers.
 */
#include "sections/npu_cal_rsb_mgr.h"

#include <gtest/gtest.h>

namespace {

TEST(NpuCalRsbMgrTest, ResourceTable) {
  struct Case {
    CAL_HW_BLOCK block;
    CAL_OPERAND_TYPE operand;
    int rsb;
  } cases[] = {
      {CAL_HW_SIGB, CAL_OPERAND_A, 0},      {CAL_HW_SIGB, CAL_OPERAND_B, 1},
      {CAL_HW_SIGB, CAL_OPERAND_C, 2},      {CAL_HW_SIGB, CAL_OPERAND_OUTPUT, 3},
      {CAL_HW_LOAD, CAL_OPERAND_A, 4},      {CAL_HW_LOAD, CAL_OPERAND_B, 5},
      {CAL_HW_LOAD, CAL_OPERAND_C, 6},      {CAL_HW_CUB, CAL_OPERAND_NONE, 7},
      {CAL_HW_NONLB, CAL_OPERAND_NONE, 8},  {CAL_HW_STORE, CAL_OPERAND_NONE, 9},
      {CAL_HW_DMIB, CAL_OPERAND_NONE, 10},
      // Pairs without a resource.
      {CAL_HW_CUB, CAL_OPERAND_A, -1},      {CAL_HW_LOAD, CAL_OPERAND_OUTPUT, -1},
      {CAL_HW_SIGB, CAL_OPERAND_NONE, -1},  {CAL_HW_NONE, CAL_OPERAND_NONE, -1},
      {static_cast<CAL_HW_BLOCK>(99), CAL_OPERAND_A, -1},
  };
  npu_cal_rsb_mgr mgr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rsb);
    EXPECT_EQ(mgr.getRsb(c.block, c.operand), c.rsb);
    // The reverse lookup is checked only for real registers, since a pair without one gives -1.
    if (c.rsb >= 0) {
      EXPECT_EQ(mgr.getHw(c.rsb), static_cast<int>(c.block));
    }
  }
  EXPECT_EQ(mgr.getHw(9), 4);
  EXPECT_EQ(mgr.getHw(7), 2);
  // Register numbers outside 0 to 10, on either side, give 6.
  EXPECT_EQ(mgr.getHw(11), 6);
  EXPECT_EQ(mgr.getHw(-1), 6);
}

TEST(NpuCalRsbMgrTest, SlotsAreHandedOutLowestFirstUntilExhausted) {
  npu_cal_rsb_mgr mgr;
  EXPECT_EQ(mgr.getRsb(CAL_HW_LOAD, CAL_OPERAND_C), 6);
  for (int expected = 0; expected < 4; ++expected) EXPECT_EQ(mgr.getRss(6), expected);
  EXPECT_EQ(mgr.getRss(6), -1);
  // getRsb also depends on free slots: with all four of register 6 gone, the pair that gave 6
  // before now gives -1.
  EXPECT_EQ(mgr.getRsb(CAL_HW_LOAD, CAL_OPERAND_C), -1);
  EXPECT_EQ(mgr.getRsb(CAL_HW_LOAD, CAL_OPERAND_B), 5);  // other rows are untouched

  mgr.rss_used[7][0] = true;  // the generators may take slots directly
  EXPECT_EQ(mgr.getRss(7), 1);
}

TEST(NpuCalRsbMgrTest, TagsAreTakenOnceWhetherHandedOutOrClaimed) {
  npu_cal_rsb_mgr mgr;
  EXPECT_EQ(mgr.useTag(8, 1), 1);
  EXPECT_EQ(mgr.useTag(8, 1), 0);
  // Tag 1 was claimed above, so the remaining tags come out as 0, 2, 3 and then -1.
  EXPECT_EQ(mgr.getTag(8), 0);
  EXPECT_EQ(mgr.getTag(8), 2);
  EXPECT_EQ(mgr.getTag(8), 3);
  EXPECT_EQ(mgr.getTag(8), -1);
  EXPECT_EQ(mgr.useTag(8, 3), 0);
  EXPECT_EQ(mgr.getTag(9), 0);
}

TEST(NpuCalRsbMgrTest, RegistersOutsideTheTableAreRefused) {
  npu_cal_rsb_mgr mgr;
  for (int rsb : {-1, 11, 255}) {
    SCOPED_TRACE(rsb);
    EXPECT_EQ(mgr.getRss(rsb), -1);
    EXPECT_EQ(mgr.getTag(rsb), -1);
    EXPECT_EQ(mgr.useTag(rsb, 0), 0);
  }
  EXPECT_EQ(mgr.useTag(0, 4), 0);
  EXPECT_EQ(mgr.useTag(0, -1), 0);
  EXPECT_EQ(mgr.getTag(0), 0);
}

}  // namespace
