/*
 * Checks that a node keeps up to four instructions in the order they were added, owns them, and
 * finds them by position or by tag. The counted load raises g_destroyed from its destructor, so
 * the test can tell who still owns an instruction after an accepted or a refused add. Another test
 * builds a node straight from one instruction and expects the hardware block that matches the
 * instruction's class.
 */
#include "sections/npu_cal_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "isa/CUInstruction_20.h"
#include "isa/DMIBInstruction.h"
#include "isa/Instruction.h"
#include "isa/LoadInstruction.h"
#include "isa/NLInstruction.h"
#include "isa/SIGInstruction.h"
#include "isa/StoreInstruction.h"

namespace {

int g_destroyed = 0;

// Counts its destructions, so the test sees the list delete what it holds.
class CountedLoad : public LoadInstruction {
 public:
  explicit CountedLoad(unsigned tag) : LoadInstruction(4, tag, tag, 0, 0, 255, 0) {}
  ~CountedLoad() override { ++g_destroyed; }
};

TEST(NpuCalNodeTest, HoldsFourInstructionsInOrderAndDeletesThem) {
  g_destroyed = 0;
  {
    npu_cal_node node(CAL_HW_LOAD);
    EXPECT_EQ(node.get_type(), CAL_HW_LOAD);
    for (unsigned t = 0; t < 4; ++t) {
      // Tags run 3, 2, 1, 0 against positions 0 to 3, so a lookup that confused tag with position
      // would fail: tag 1 sits at position 2.
      std::unique_ptr<Instruction> i = std::make_unique<CountedLoad>(3 - t);
      EXPECT_EQ(node.addInstruction(std::move(i)), 0);
    }
    std::unique_ptr<Instruction> fifth = std::make_unique<CountedLoad>(0);
    // std::move is only a cast, so a call that refuses can leave the pointer filled, which the
    // next assertion relies on.
    EXPECT_EQ(node.addInstruction(std::move(fifth)), -1);
    ASSERT_NE(fifth, nullptr);  // refused: the caller keeps it
    fifth.reset();
    EXPECT_EQ(g_destroyed, 1);

    EXPECT_EQ(node.instructionCount(), 4);
    EXPECT_EQ(node.getInstruction(0)->tag, 3u);
    EXPECT_EQ(node.getInstruction(3)->tag, 0u);
    EXPECT_EQ(node.getInstruction(4), nullptr);
    EXPECT_EQ(node.getInstruction(-1), nullptr);
    EXPECT_EQ(node.getInstructionByTag(1), node.getInstruction(2));
    EXPECT_EQ(node.getInstructionByTag(7), nullptr);

    EXPECT_EQ(node.setNs(1), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(node.getInstruction(i)->Ns, 1u);
  }
  // The refused load plus the four that the node deleted at the end of the inner scope make 5.
  EXPECT_EQ(g_destroyed, 5);
}

TEST(NpuCalNodeTest, NullInstructionIsRefused) {
  npu_cal_node node(CAL_HW_CUB);
  EXPECT_EQ(node.addInstruction(nullptr), -1);
  EXPECT_EQ(node.instructionCount(), 0);
}

TEST(NpuCalNodeTest, ListOfOneInstructionTakesItsBlock) {
  struct Case {
    const char* name;
    std::function<npu_cal_node()> make;
    CAL_HW_BLOCK block;
  } cases[] = {
      {"sigb", [] { return npu_cal_node(std::make_unique<SIGInstruction>(0, 1, 0)); }, CAL_HW_SIGB},
      {"load", [] { return npu_cal_node(std::make_unique<LoadInstruction>(5, 1, 1, 0, 1, 255, 0)); },
       CAL_HW_LOAD},
      {"cu 2.0",
       [] {
         // The pointer is converted to the base class first, so the node receives a CUInstruction
         // although the object is the 2.0 form.
         return npu_cal_node(std::unique_ptr<CUInstruction>(std::make_unique<CUInstruction_20>(
             7, 0, 0, 4, 4, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255)));
       },
       CAL_HW_CUB},
      {"nl",
       [] { return npu_cal_node(std::make_unique<NLInstruction>(8, 0, 0, 2, 7, 255, 0, 255, 255, 255)); },
       CAL_HW_NONLB},
      {"store",
       [] {
         return npu_cal_node(std::make_unique<StoreInstruction>(9, 0, 0, 4, 3, 0, 0, 8, 0, 0));
       },
       CAL_HW_STORE},
      {"dmib", [] { return npu_cal_node(std::make_unique<DMIBInstruction>(10, 0, 0, 0, 8, 0, 0)); },
       CAL_HW_DMIB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const npu_cal_node node = c.make();
    EXPECT_EQ(node.get_type(), c.block);
    ASSERT_EQ(node.instructionCount(), 1);
    EXPECT_NE(node.getInstruction(0), nullptr);
  }
}

}  // namespace
