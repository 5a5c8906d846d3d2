/*
 * Checks how stored tilings shortcut the tiling search: rows go in through update_local_lut,
 * kernels are registered, and run either answers from one matching row or falls back to trying the
 * tilings of the registered kernels. The candidate count tells the two paths apart, since a hit
 * leaves exactly one result. The rows are chosen so that the stored tiling differs from the one a
 * full search would prefer wherever the winner itself is checked. Log messages are captured from
 * stdout, so the level has to be raised before run in the tests that look for text.
 */
#include "targets/npu_perf_model_lut.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_kernel.h"
#include "graph/npu_log.h"
#include "kernels/npu_mem_model.h"

namespace {

using target_test::fake_kernel;
using target_test::perf;

// A fake kernel's layer: input 64 wide, output `out_x` wide, 16 channels.
npu_lut_param stored(uint32_t out_x, int32_t impl, uint32_t xout_slice) {
  // The probe fills the op info through the same get_op_info call that kernels offer, so the row's
  // key has the form a real query has. Its name differs from the candidates' names and rows still
  // hit, so the name is not part of the key.
  fake_kernel probe("probe", impl, {});
  probe.describe(64, out_x, 16);
  npu_lut_param r{};
  probe.get_op_info(r.op_info);
  // An id of -1 becomes 0xFFFFFFFF here, the form in which a row says that it has no
  // implementation id.
  r.implementation_id = static_cast<uint32_t>(impl);
  for (uint32_t i = 0; i < npu_param_key_count; ++i) {
    r.values[i] = npu_param_unset;
  }
  r.values[NPU_PARAM_XOUT_SLICE] = xout_slice;
  // 77 is a marker that differs from every x slice used here, so a test can see that the other
  // stored values travel along with the x slice.
  r.values[NPU_PARAM_YOUT_SLICE] = 77;
  return r;
}

// The log level belongs to a process-wide singleton, so it is saved and restored around each test.
// Otherwise a test that raises it to 3 would change the output of those that run later. The model
// is built from mem, which must therefore be declared first.
class PerfModelLut : public testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = npu_log::get_singleton()->level();
    npu_log::get_singleton()->set_level(0);
  }
  void TearDown() override { npu_log::get_singleton()->set_level(saved_level_); }

  // Two candidates: implementation 2 with tilings 16, 32 and 48, and
  // implementation 3 with 64; the full search prefers 48.
  void add_candidates(uint32_t out_x) {
    // The layer must be described before run, because its widths form the lookup key and decide
    // whether a stored slice fits. The model reports kernels by address, so the registered objects
    // have to outlive its results.
    k2.describe(64, out_x, 16);
    k3.describe(64, out_x, 16);
    model.register_kernel(k2);
    model.register_kernel(k3);
  }

  npu_mem_model mem;
  npu_perf_model_lut model{mem};
  fake_kernel k2{"conv_a", 2,
                 {{16, true, perf(0, 0, 30)}, {32, true, perf(0, 0, 20)}, {48, true, perf(0, 0, 10)}}};
  fake_kernel k3{"conv_b", 3, {{64, true, perf(0, 0, 40)}}};
  uint32_t saved_level_ = 0;
};

TEST_F(PerfModelLut, NoKernelIsAnError) { EXPECT_EQ(model.run(false, -1), -1); }

TEST_F(PerfModelLut, AHitAnswersWithTheStoredTilingAlone) {
  // The row stores 32 although the full search would pick 48, so a best of 32 can only have come
  // from the table.
  const npu_lut_param r = stored(64, 2, 32);
  ASSERT_EQ(model.update_local_lut(&r, 1), 0);
  add_candidates(64);
  EXPECT_EQ(model.run(true, -1), 0);
  EXPECT_EQ(model.get_candidate_count(), 1u);
  // The row is tried once and, being the caller's, built once.
  EXPECT_EQ(k2.initialize_calls, 2);
  EXPECT_EQ(k2.final_calls, 1);
  // The row names implementation 2, so the other kernel is not even initialized.
  EXPECT_EQ(k3.initialize_calls, 0);
  const npu_perf_result* best = model.get_best(-1);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->kernel, &k2);
  // A result taken from a row carries one parameter for every key, including those left unset.
  ASSERT_EQ(best->params.size(), npu_param_key_count);
  EXPECT_EQ(best->params[0].value, 32u);
  EXPECT_EQ(best->params[1].value, 77u);
  EXPECT_EQ(best->params[2].value, npu_param_unset);
  // With the final build requested, the kernel itself ends up holding the stored values, not just
  // the result.
  EXPECT_EQ(k2.get_param(NPU_PARAM_YOUT_SLICE), 77u);
}

TEST_F(PerfModelLut, TheLocalRowWinsOverTheGlobalOne) {
  // The built-in tables do not hold this fake layer; the local table stands
  // in for both by being consulted first.
  npu_lut_param rows[] = {stored(64, 3, 64), stored(64, 2, 16)};
  model.update_local_lut(rows, 2);  // two rows with one key: the first wins
  add_candidates(64);
  model.run(false, -1);
  ASSERT_EQ(model.get_candidate_count(), 1u);
  // conv_b scores 40 against 30 for the second row's tiling, where lower is better, so the order
  // of the rows decides and not their performance.
  EXPECT_EQ(model.get_best(-1)->kernel, &k3);
}

TEST_F(PerfModelLut, AStoredSliceMustCoverTheOutputWidthWithoutXTiling) {
  struct row {
    uint32_t out_x;
    bool xtiling;
    bool hit;
  } rows[] = {
      {48, false, false},  // 32 neither covers 48 nor divides it
      {64, false, true},   // a multiple
      {16, false, true},   // not larger
      {32, false, true},
      {48, true, true},    // x-tiling slices the width itself
  };
  for (const row& c : rows) {
    // A fresh model for each case keeps rows and results of the previous width out of the count. A
    // miss gives 2 because this kernel has two tilings.
    npu_perf_model_lut m(mem);
    const npu_lut_param r = stored(c.out_x, 2, 32);
    m.update_local_lut(&r, 1);
    fake_kernel a("a", 2, {{16, true, perf(0, 0, 3)}, {32, true, perf(0, 0, 2)}});
    a.describe(64, c.out_x, 16);
    a.enable_xtiling(c.xtiling);
    m.register_kernel(a);
    m.run(false, -1);
    EXPECT_EQ(m.get_candidate_count(), c.hit ? 1u : 2u) << c.out_x << " " << c.xtiling;
  }
}

// Zero needs its own refusal: testing whether it divides the width would be a division by zero.
// The count of 4 is the full search, three tilings of conv_a plus one of conv_b.
TEST_F(PerfModelLut, AStoredSliceOfZeroNeverCovers) {
  const npu_lut_param r = stored(64, 2, 0);
  model.update_local_lut(&r, 1);
  add_candidates(64);
  model.run(false, -1);
  EXPECT_EQ(model.get_candidate_count(), 4u);
}

TEST_F(PerfModelLut, ARefusedStoredTilingFallsBackToTheFullSearch) {
  const npu_lut_param r = stored(64, 2, 64);  // covers, but not a tiling of k2: refused
  model.update_local_lut(&r, 1);
  add_candidates(64);
  // The message needs level 1, while the fixture starts at 0.
  npu_log::get_singleton()->set_level(1);
  testing::internal::CaptureStdout();
  model.run(false, -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("cached data invalid"), std::string::npos) << out;
  EXPECT_EQ(model.get_candidate_count(), 4u);
  // The fallback searches afresh, so the best is 48 with the lowest score, 10, and nothing of the
  // refused 64 remains.
  EXPECT_EQ(model.get_best(-1)->params[0].value, 48u);
}

// The layer matches the row, but no registered kernel has id 9, so the row cannot be used and all
// four tilings are tried.
TEST_F(PerfModelLut, UnknownImplementationIsAMissAndSaysSoAtLevelThree) {
  const npu_lut_param r = stored(64, 9, 32);
  model.update_local_lut(&r, 1);
  add_candidates(64);
  npu_log::get_singleton()->set_level(3);
  testing::internal::CaptureStdout();
  model.run(false, -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("conv_a lut miss!"), std::string::npos) << out;
  EXPECT_EQ(model.get_candidate_count(), 4u);
}

TEST_F(PerfModelLut, RowsWithoutAnImplementationIdMatchKernelsWithoutOne) {
  fake_kernel a("pool", -1, {{16, true, perf(0, 0, 3)}, {32, true, perf(0, 0, 2)}});
  a.describe(64, 64, 16);
  const npu_lut_param r = stored(64, -1, 16);
  model.update_local_lut(&r, 1);
  model.register_kernel(a);
  model.run(false, -1);
  EXPECT_EQ(model.get_candidate_count(), 1u);
  // The full search would choose 32, which scores 2 against 3, so 16 shows that the two missing
  // ids were matched with each other.
  EXPECT_EQ(model.get_best(-1)->params[0].value, 16u);
}

TEST_F(PerfModelLut, AForcedIndexAndDisabledTablesIgnoreTheTables) {
  const npu_lut_param r = stored(64, 2, 32);
  model.update_local_lut(&r, 1);
  add_candidates(64);
  // A forced index counts through the full list of candidates, and a hit would shrink that list to
  // one. The same row does hit when the index is -1.
  model.run(false, 0);
  EXPECT_EQ(model.get_candidate_count(), 4u);

  for (uint32_t mode : {npu_perf_model_lut::lut_none, npu_perf_model_lut::lut_global_only}) {
    npu_perf_model_lut m(mem);
    // The rows are loaded before the mode is set, so the mode governs whether run consults them,
    // not whether they are accepted. Three candidates are the tilings of conv_a alone.
    m.update_local_lut(&r, 1);
    ASSERT_EQ(m.enable_lut(mode), 0);
    m.register_kernel(k2);
    m.run(false, -1);
    EXPECT_EQ(m.get_candidate_count(), 3u) << mode;
  }
}

TEST_F(PerfModelLut, EnableLutSetsTheFlagsAndRefusesUnknownModes) {
  struct row {
    uint32_t mode;
    int status;
    bool global, local;
  } rows[] = {
      {2, 0, false, true}, {0, 0, true, true}, {1, 0, true, false}, {3, 0, false, false},
      {4, -1, false, false},  // unchanged from the mode before
  };
  npu_log::get_singleton()->set_level(3);
  // The order of the rows matters because they share one model: mode 4 is refused and must leave
  // both flags off, as mode 3 set them just before.
  for (const row& c : rows) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(model.enable_lut(c.mode), c.status);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(model.global_enabled(), c.global) << c.mode;
    EXPECT_EQ(model.local_enabled(), c.local) << c.mode;
    EXPECT_EQ(out.find("Invalid lut config: 4!") != std::string::npos, c.status != 0) << out;
  }
}

TEST_F(PerfModelLut, InitBuildsTheGlobalTableAndUpdateReplacesTheLocalOne) {
  EXPECT_EQ(model.init(), 0);
  // A null pointer with a nonzero count is refused, and the model still accepts a valid table
  // afterwards.
  EXPECT_EQ(model.update_local_lut(nullptr, 1), -1);
  const npu_lut_param r = stored(64, 2, 32);
  EXPECT_EQ(model.update_local_lut(&r, 1), 0);
  add_candidates(64);
  model.run(false, -1);
  EXPECT_EQ(model.get_candidate_count(), 1u);
}

}  // namespace
