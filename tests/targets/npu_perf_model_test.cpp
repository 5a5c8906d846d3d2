/*
 * Checks the full tiling search from the bottom up: the ordering of two performance figures, the
 * result list of one kernel, and the model that runs all registered kernels and picks among their
 * lists. Only viable tilings become results, and these are numbered through the kernels in
 * registration order. An index of -1 asks for the best result, while an index from 0 up forces one
 * by its number.
 */
#include "targets/npu_perf_model.h"

#include <gtest/gtest.h>

#include "fake_kernel.h"
#include "kernels/npu_mem_model.h"
#include "targets/npu_perf_compare.h"

namespace {

using target_test::fake_kernel;
using target_test::perf;

// A negative compare_perf means that the first argument is better. For example, (20, 900, 100)
// beats (10, 500, 100): f2 is equal, so the higher f0 decides and the worse f1 is not looked at.
TEST(ComparePerf, LowerF2ThenHigherF0ThenLowerF1Wins) {
  struct row {
    npu_perf_data a, b;
    bool a_better, b_better;
  } rows[] = {
      {perf(10, 500, 100), perf(20, 900, 100), false, true},  // equal f2, higher f0
      {perf(10, 500, 100), perf(10, 400, 100), false, true},  // lower f1
      {perf(10, 500, 90), perf(20, 900, 100), true, false},   // lower f2 beats both
      {perf(10, 500, 90), perf(10, 400, 100), true, false},
      {perf(10, 500, 100), perf(10, 500, 100), false, false},
  };
  for (const row& r : rows) {
    // Both directions are compared so that a tie shows as neither side being better, which is what
    // lets the earlier result stay best.
    EXPECT_EQ(compare_perf(r.a, r.b) < 0, r.a_better);
    EXPECT_EQ(compare_perf(r.b, r.a) < 0, r.b_better);
  }
}

TEST(PerfResultPerKernel, RefusesAnotherKernelsResultAndKeepsTheEarlierOfEqualBests) {
  fake_kernel k1("a", 2, {});
  fake_kernel k2("b", 3, {});
  npu_perf_result_per_kernel list(&k1);
  EXPECT_EQ(list.get_best(), nullptr);
  npu_perf_result foreign;
  foreign.kernel = &k2;
  // A list belongs to one kernel, and a refused result must not be stored, or the numbering would
  // shift.
  EXPECT_EQ(list.add_result(foreign), -1);
  EXPECT_EQ(list.get_size(), 0u);

  npu_perf_result r;
  r.kernel = &k1;
  r.perf = perf(5, 5, 5);
  r.params.add_value(0, 1);
  EXPECT_EQ(list.add_result(r), 0);
  // Reusing r is fine because the list holds its own copy: the first result still reads 1 below.
  // The performance is left equal, so only the parameter tells the two apart.
  r.params.clear();
  r.params.add_value(0, 2);
  EXPECT_EQ(list.add_result(r), 0);
  ASSERT_NE(list.get_best(), nullptr);
  EXPECT_EQ(list.get_best()->params[0].value, 1u);

  int i = 1;
  EXPECT_NE(list.get_from_index(i), nullptr);
  // The index is passed by reference. Past the end it is reduced by the list's size, here 5 - 2 =
  // 3, so that a caller can go on with the remainder in the next kernel's list.
  i = 5;
  EXPECT_EQ(list.get_from_index(i), nullptr);
  EXPECT_EQ(i, 3);
}

// The model takes mem at construction, so mem has to be declared before it.
class PerfModel : public testing::Test {
 protected:
  npu_mem_model mem;
  npu_perf_model model{mem};
};

TEST_F(PerfModel, TriesEveryTilingScoresOnlyViableOnesAndNumbersThemAcrossKernels) {
  // Tiling 2 has the best score of all, 1, but is not viable. It is initialized and never scored,
  // hence four initializations against three scorings.
  fake_kernel k1("first", 2,
                 {{1, true, perf(0, 0, 30)}, {2, false, perf(0, 0, 1)}, {3, true, perf(0, 0, 20)},
                  {4, true, perf(0, 0, 40)}});
  fake_kernel k2("second", 3, {{5, true, perf(0, 0, 25)}, {6, true, perf(0, 0, 50)}});
  model.register_kernel(k1);
  model.register_kernel(k2);
  EXPECT_EQ(model.run(false, -1), 0);
  EXPECT_EQ(k1.initialize_calls, 4);
  EXPECT_EQ(k1.perf_calls, 3);
  EXPECT_EQ(model.get_candidate_count(), 5u);

  const npu_perf_result* best = model.get_best(-1);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->kernel, &k1);
  // Tiling 3 scores 20 and beats the other kernel's best of 25.
  EXPECT_EQ(best->params[0].value, 3u);
  EXPECT_EQ(best->params[1].value, 1003u);

  // The refused tiling takes no number: 0 to 2 are tilings 1, 3 and 4 of the first kernel, 3 and 4
  // are tilings 5 and 6 of the second. Any larger index gives the last result, tiling 6.
  struct forced {
    int index;
    const npu_kernel* kernel;
    uint32_t tiling;
  } cases[] = {
      {0, &k1, 1}, {2, &k1, 4}, {3, &k2, 5}, {4, &k2, 6}, {5, &k2, 6}, {7, &k2, 6},
  };
  for (const forced& c : cases) {
    const npu_perf_result* r = model.get_best(c.index);
    ASSERT_NE(r, nullptr) << c.index;
    EXPECT_EQ(r->kernel, c.kernel) << c.index;
    EXPECT_EQ(r->params[0].value, c.tiling) << c.index;
  }
}

// On a full tie the registration order decides, so registering kernels in another order can change
// the choice.
TEST_F(PerfModel, EqualBestsOfTwoKernelsChooseTheFirstKernel) {
  fake_kernel k1("first", 2, {{1, true, perf(1, 2, 3)}});
  fake_kernel k2("second", 3, {{2, true, perf(1, 2, 3)}});
  model.register_kernel(k1);
  model.register_kernel(k2);
  model.run(false, -1);
  EXPECT_EQ(model.get_best(-1)->kernel, &k1);
}

TEST_F(PerfModel, NoViableTilingGivesNoCandidateAndNoBestForAnyIndex) {
  fake_kernel k1("first", 2, {{1, false, perf(0, 0, 0)}});
  fake_kernel k2("second", 3, {});
  model.register_kernel(k1);
  model.register_kernel(k2);
  // Finding nothing viable is not an error of run, so a caller has to test get_best for null
  // before using it.
  EXPECT_EQ(model.run(false, -1), 0);
  EXPECT_EQ(model.get_candidate_count(), 0u);
  for (int index : {-1, 0, 1, 9}) {
    EXPECT_EQ(model.get_best(index), nullptr) << index;
  }
}

TEST_F(PerfModel, ForcedIndexPastTheEndSkipsTrailingKernelsWithoutResults) {
  fake_kernel k1("first", 2, {{1, true, perf(0, 0, 5)}, {2, true, perf(0, 0, 6)}});
  fake_kernel k2("second", 3, {{3, false, perf(0, 0, 0)}});
  model.register_kernel(k1);
  model.register_kernel(k2);
  model.run(false, -1);
  // The last result that exists is tiling 2 of the first kernel. It is chosen for its position,
  // although tiling 1 scores better.
  EXPECT_EQ(model.get_best(9)->params[0].value, 2u);
}

TEST_F(PerfModel, ResetForgetsKernelsAndResults) {
  fake_kernel k1("first", 2, {{1, true, perf(0, 0, 5)}});
  model.register_kernel(k1);
  model.run(false, -1);
  EXPECT_EQ(model.reset(), 0);
  EXPECT_EQ(model.get_candidate_count(), 0u);
  EXPECT_EQ(model.get_best(-1), nullptr);
  EXPECT_EQ(model.init(), 0);
  // This model accepts a mode of 7, whereas the table model refuses 4 with -1.
  EXPECT_EQ(model.enable_lut(7), 0);
}

}  // namespace
