/*
 * Checks how a predicate, a list of {loop position, condition} pairs with an optional negation,
 * becomes a code and a mask word, and how two predicates are compared and merged. Position 0 is
 * the outermost loop. Encoding needs the loop count as well, because a loop's bits depend on its
 * distance from the innermost one. The merge cases build on the complement and compare rules,
 * which have tests of their own.
 */
#include "sections/npu_cal_ins_predicate.h"

#include <gtest/gtest.h>

#include "cal_program_fixture.h"

namespace {

using cal_test::Pred;
constexpr uint32_t kFirst = npu_cal_loop_condition::kFirst;
constexpr uint32_t kLast = npu_cal_loop_condition::kLast;
constexpr uint32_t kNotFirst = npu_cal_loop_condition::kNotFirst;
constexpr uint32_t kNotLast = npu_cal_loop_condition::kNotLast;
constexpr uint32_t kBoth = npu_cal_loop_condition::kFirstAndLast;

// A loop has two adjacent bits, the lower for first and the upper for last. Code holds the wanted
// value; mask starts as all ones and loses the tested bits, so a "not" condition clears its mask
// bit and leaves code at 0. The expected values place loops in bytes of four, the innermost four
// in the highest byte used: of six loops, position 5 takes bits 8 and 9, so last gives 0x200,
// while position 0 takes bits 2 and 3, so first gives 0x4.
TEST(NpuCalInsPredicateTest, EncodesEachLoopInItsTwoBits) {
  struct Case {
    const char* name;
    int loop_count;
    npu_cal_ins_predicate p;
    uint32_t code;
    uint32_t mask;
  } cases[] = {
      {"no condition", 6, Pred({}), 0, 0xFFFFFFFF},
      {"innermost of six, last", 6, Pred({{5, kLast}}), 0x200, 0xFFFFFDFF},
      {"outermost of six, first", 6, Pred({{0, kFirst}}), 0x4, 0xFFFFFFFB},
      {"both", 6, Pred({{0, kFirst}, {5, kLast}}), 0x204, 0xFFFFFDFB},
      {"not the first", 4, Pred({{0, kNotFirst}}), 0x0, 0xFFFFFFBF},
      {"not the last", 4, Pred({{3, kNotLast}}), 0x0, 0xFFFFFFFD},
      {"first and last", 4, Pred({{3, kBoth}}), 0x3, 0xFFFFFFFC},
      // Two tests of one loop flip the mask twice: the test bits cancel.
      {"same loop twice", 4, Pred({{1, kFirst}, {1, kNotFirst}}), 0x10, 0xFFFFFFFF},
      {"position 15 of sixteen", 16, Pred({{15, kLast}}), 0x02000000, 0xFDFFFFFF},
      {"position 12 of sixteen", 16, Pred({{12, kFirst}}), 0x40000000, 0xBFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither start value is an expected result, so a word left unwritten fails the test.
    uint32_t code = 1;
    uint32_t mask = 1;
    EXPECT_EQ(c.p.get_control_mask_code(c.loop_count, code, mask), 0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(mask, c.mask);
  }
}

// Sixteen loops of two bits fill the 32-bit words, so a seventeenth has no place. A refusal
// returns -4 and still writes both words, as the encoding of no condition.
TEST(NpuCalInsPredicateTest, ConditionsWithoutAPlaceAreRefused) {
  npu_cal_ins_predicate too_many = Pred({{0, kFirst}});
  // Set by hand, since the list itself holds one condition.
  too_many.count = 17;
  struct Case {
    const char* name;
    int loop_count;
    npu_cal_ins_predicate p;
  } cases[] = {
      {"loop at the count", 6, Pred({{6, kLast}})},
      {"loop far beyond", 6, Pred({{40, kLast}})},
      {"unknown condition", 6, Pred({{1, 5}})},
      {"seventeen loops", 17, Pred({{0, kFirst}})},
      {"seventeen conditions", 6, too_many},
      {"no main loops", 0, Pred({{0, kFirst}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t code = 1;
    uint32_t mask = 1;
    EXPECT_EQ(c.p.get_control_mask_code(c.loop_count, code, mask), -4);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
  }
}

TEST(NpuCalInsPredicateTest, ComplementsAreFirstAgainstNotFirstAndLastAgainstNotLast) {
  EXPECT_TRUE(is_complimentary({2, kFirst}, {2, kNotFirst}));
  EXPECT_TRUE(is_complimentary({2, kNotFirst}, {2, kFirst}));
  EXPECT_TRUE(is_complimentary({2, kLast}, {2, kNotLast}));
  EXPECT_TRUE(is_complimentary({2, kNotLast}, {2, kLast}));
  // Complements must concern the same loop.
  EXPECT_FALSE(is_complimentary({2, kFirst}, {3, kNotFirst}));
  EXPECT_FALSE(is_complimentary({2, kFirst}, {2, kLast}));
  EXPECT_FALSE(is_complimentary({2, kBoth}, {2, kBoth}));
  EXPECT_FALSE(is_complimentary({2, kFirst}, {2, kFirst}));
}

TEST(NpuCalInsPredicateTest, CompareLooksAtNegationAndTheUsedConditions) {
  npu_cal_ins_predicate a = Pred({{1, kLast}});
  npu_cal_ins_predicate b = a;
  b.conditions[5] = {9, kFirst};  // beyond count: not compared
  EXPECT_TRUE(a.compare(b));
  EXPECT_FALSE(a.compare(Pred({{1, kLast}}, true)));
  EXPECT_FALSE(a.compare(Pred({{1, kNotLast}})));
  EXPECT_FALSE(a.compare(Pred({{1, kLast}, {2, kLast}})));
}

// A single complementary position drops out, since the rest then holds either way.
TEST(NpuCalInsPredicateTest, CombineMergesWhatOneOfTwoRunsUnder) {
  struct Case {
    const char* name;
    npu_cal_ins_predicate a;
    npu_cal_ins_predicate b;
    bool merged;
    npu_cal_ins_predicate out;
  } cases[] = {
      {"one complementary position", Pred({{3, kFirst}, {4, kLast}}),
       Pred({{3, kNotFirst}, {4, kLast}}), true, Pred({{4, kLast}})},
      {"a predicate and its negation", Pred({{2, kLast}}), Pred({{2, kLast}}, true), true,
       Pred({})},
      {"equal", Pred({{2, kLast}}), Pred({{2, kLast}}), true, Pred({{2, kLast}})},
      {"different counts", Pred({{2, kLast}}), Pred({{2, kLast}, {3, kLast}}), false, Pred({})},
      {"two differing positions", Pred({{3, kFirst}, {4, kLast}}),
       Pred({{3, kNotFirst}, {4, kNotLast}}), false, Pred({})},
      {"different loops", Pred({{1, kFirst}}), Pred({{2, kLast}}), false, Pred({})},
      {"differing but not complementary", Pred({{1, kFirst}}), Pred({{1, kLast}}), false,
       Pred({})},
      {"negation kept from the first", Pred({{3, kFirst}, {4, kLast}}, true),
       Pred({{3, kNotFirst}, {4, kLast}}), true, Pred({{4, kLast}}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_cal_ins_predicate out = Pred({{7, kBoth}});
    EXPECT_EQ(c.a.combine(c.b, out), c.merged);
    // After a refused merge the content of out is left open; the empty expected predicates there
    // are fillers.
    if (c.merged) {
      EXPECT_TRUE(out.compare(c.out));
    }
  }
}

}  // namespace
