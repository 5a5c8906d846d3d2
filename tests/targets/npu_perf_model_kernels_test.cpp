// The performance model driven with the real convolution kernels: the
// numbering of candidates, the choice among them, forced indices, and
// tuning rows that the kernels must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "../../tools/npu_lut_candidates.h"
#include "graph/npu_log.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"
#include "targets/npu_perf_compare.h"
#include "targets/npu_perf_model_lut.h"

namespace {

// A 3x3 convolution of 28 x 28 x 64 to 28 x 28 x 64 with 8-bit data.
npu_op_info layer() {
  npu_lut::layer l{NPU_OP_CONVOLUTION, 28, 28, 64, 28, 28, 64, 3, 3, 1, 1, 1, 1, 1};
  return npu_lut::op_info_of(l, npu_lut::kQuantVariants[0]);
}

struct viable {
  npu_kernel* kernel;
  npu_param_value_set params;
  npu_perf_data perf;
};

// Every viable tiling in candidate order, found the way the kernels' own
// calling order asks: each set applied pair by pair, then initialize(false)
// and, when that succeeds, get_perf.
std::vector<viable> enumerate(const std::vector<std::unique_ptr<npu_kernel>>& kernels, npu_mem_model& mem) {
  std::vector<viable> out;
  for (const std::unique_ptr<npu_kernel>& k : kernels) {
    for (const npu_param_value_set& set : k->get_param_space()) {
      for (const npu_param_value& p : set) {
        k->set_param(p.key, p.value);
      }
      if (k->initialize(false) == 0) {
        out.push_back({k.get(), set, k->get_perf(mem)});
      }
    }
  }
  return out;
}

bool same_params(const npu_param_value_set& a, const npu_param_value_set& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (uint32_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].value != b[i].value) {
      return false;
    }
  }
  return true;
}

class RealKernels : public testing::TestWithParam<npu_version> {
 protected:
  void SetUp() override {
    level_ = npu_log::get_singleton()->level();
    npu_log::get_singleton()->set_level(0);
  }
  void TearDown() override { npu_log::get_singleton()->set_level(level_); }
  uint32_t level_ = 0;
};

TEST_P(RealKernels, CandidatesAreNumberedAcrossKernelsAndTheBestWinsByTheOrdering) {
  npu_hw_scope hw(GetParam());
  npu_mem_model mem;
  std::vector<std::unique_ptr<npu_kernel>> reference = npu_lut::candidates(layer());
  const std::vector<viable> expected = enumerate(reference, mem);
  ASSERT_GT(expected.size(), 2u);

  std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(layer());
  npu_perf_model model(mem);
  for (const std::unique_ptr<npu_kernel>& k : kernels) {
    model.register_kernel(*k);
  }
  ASSERT_EQ(model.run(false, -1), 0);
  ASSERT_EQ(model.get_candidate_count(), expected.size());

  // The first of the best scores, over both kernels.
  size_t best = 0;
  for (size_t i = 1; i < expected.size(); ++i) {
    if (compare_perf(expected[i].perf, expected[best].perf) < 0) {
      best = i;
    }
  }
  const npu_perf_result* chosen = model.get_best(-1);
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(same_params(chosen->params, expected[best].params));
  EXPECT_EQ(chosen->kernel->get_implementation_id(), expected[best].kernel->get_implementation_id());

  const int n = static_cast<int>(expected.size());
  for (int index : {0, 1, n / 2, n - 1, n, n + 5}) {
    const viable& want = expected[static_cast<size_t>(index < n ? index : n - 1)];
    const npu_perf_result* r = model.get_best(index);
    ASSERT_NE(r, nullptr) << index;
    EXPECT_TRUE(same_params(r->params, want.params)) << index;
    EXPECT_EQ(r->kernel->get_implementation_id(), want.kernel->get_implementation_id()) << index;
  }
}

// One model answers layer after layer, each search's candidates made in
// the storage the last one filled: a small layer after a larger one, and
// the larger again, each finds every viable tiling of its own in order and
// nothing of another, and leaves its kernels holding no candidates.
TEST_P(RealKernels, OneModelSearchesLayerAfterLayerAsFreshModelsDo) {
  npu_hw_scope hw(GetParam());
  npu_mem_model mem;
  npu_lut::layer small{NPU_OP_CONVOLUTION, 14, 14, 32, 14, 14, 32, 1, 1, 1, 1, 0, 0, 1};
  const npu_op_info layers[] = {layer(), npu_lut::op_info_of(small, npu_lut::kQuantVariants[0]), layer()};
  npu_perf_model model(mem);
  for (const npu_op_info& info : layers) {
    std::vector<std::unique_ptr<npu_kernel>> reference = npu_lut::candidates(info);
    const std::vector<viable> expected = enumerate(reference, mem);
    ASSERT_FALSE(expected.empty());
    std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(info);
    model.reset();
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      model.register_kernel(*k);
    }
    ASSERT_EQ(model.run(false, -1), 0);
    ASSERT_EQ(model.get_candidate_count(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const npu_perf_result* r = model.get_best(static_cast<int>(i));
      ASSERT_NE(r, nullptr) << i;
      EXPECT_TRUE(same_params(r->params, expected[i].params)) << i;
      EXPECT_EQ(r->kernel->get_implementation_id(), expected[i].kernel->get_implementation_id()) << i;
    }
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      npu_param_space none;
      EXPECT_TRUE(k->borrow_param_storage(none)) << k->get_implementation_id();
    }
  }
}

// Tuning rows come from the caller's graph file: whatever they hold, the
// kernel of the stored implementation checks the tiling before it is used,
// and a refused row leaves the full search to choose.
TEST_P(RealKernels, OutOfBoundTuningRowsAreRefusedByTheKernels) {
  npu_hw_scope hw(GetParam());
  const npu_op_info info = layer();
  npu_mem_model mem;
  std::vector<std::unique_ptr<npu_kernel>> reference = npu_lut::candidates(info);
  const size_t viable_count = enumerate(reference, mem).size();

  const uint32_t patterns[][npu_param_key_count] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {28, 28, 64, 64, 3, 3, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, 32, 0, 0, 0, 0, 0, 0, 0},
      {28, 28, 64, 64, 3, 3, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 1, 1, 1, 32,
       0, 0, 0, 0, 0, 0, 0},
      {28, 28, 4096, 4096, 3, 3, 2, 2, 2, 64, 0, 0, 0, 0, 0, 0, 0},
  };
  for (int32_t impl : {2, 3}) {
    for (const auto& values : patterns) {
      npu_lut_param row{};
      row.op_info = info;
      row.implementation_id = static_cast<uint32_t>(impl);
      std::copy(values, values + npu_param_key_count, row.values);
      npu_perf_model_lut model(mem);
      ASSERT_EQ(model.update_local_lut(&row, 1), 0);
      ASSERT_EQ(model.enable_lut(npu_perf_model_lut::lut_local_only), 0);
      std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(info);
      for (const std::unique_ptr<npu_kernel>& k : kernels) {
        model.register_kernel(*k);
      }
      ASSERT_EQ(model.run(false, -1), 0);
      EXPECT_EQ(model.get_candidate_count(), viable_count) << "implementation " << impl;
    }
  }
}

// The image-major candidates of a 64 x 64 x 3 to 64 x 64 x 32 3 x 3
// convolution, as the convolution target makes them with both bits of
// compile property 17.
std::vector<std::unique_ptr<npu_kernel>> image_candidates(const npu_op_info& info) {
  std::vector<std::unique_ptr<npu_kernel>> out;
  out.push_back(npu_lut::convolution<npu_kernel_conv_loopc_txtn>(info, "conv0"));
  out.push_back(npu_lut::convolution<npu_kernel_conv_loopc_txtn_xtiling>(info, "conv0"));
  return out;
}

// A row the x-tiling kernel refuses for a zero buffer count, an unset
// slice or a TCM overflow leaves the same kernel objects to the full
// search, which must find every tiling a fresh search finds: the refused
// row's values stay in the kernel's parameters and must not reach the
// search's own derivations.
TEST_P(RealKernels, ARefusedRowThenTheSearchOnTheSameKernels) {
  npu_hw_scope hw(GetParam());
  // 16-bit data: hardware 2.0 writes no 8-bit output of these kernels.
  npu_lut::layer l{NPU_OP_CONVOLUTION, 64, 64, 3, 64, 64, 32, 3, 3, 1, 1, 1, 1, 1};
  const npu_op_info info = npu_lut::op_info_of(l, {NPU_QUANT_TF16, NPU_QUANT_TF16, NPU_QUANT_TF16});
  npu_mem_model mem;
  std::vector<std::unique_ptr<npu_kernel>> reference = image_candidates(info);
  for (const std::unique_ptr<npu_kernel>& k : reference) {
    k->enable_xtiling(true);
  }
  const size_t viable_count = enumerate(reference, mem).size();
  ASSERT_GT(viable_count, 0u);
  struct Row {
    const char* what;
    uint32_t i_buf, o_buf, xout;
  };
  const Row rows[] = {
      {"no input buffer", 0, 2, 32},
      {"no output buffer", 2, 0, 32},
      {"zero tile width", 2, 2, 0},
      {"input buffers past the TCM", 4000, 2, 64},
  };
  for (const Row& r : rows) {
    npu_lut_param row{};
    row.op_info = info;
    row.implementation_id = 5;
    std::fill(std::begin(row.values), std::end(row.values), npu_param_unset);
    row.values[NPU_PARAM_XOUT_SLICE] = r.xout;
    row.values[NPU_PARAM_YOUT_SLICE] = 8;
    row.values[NPU_PARAM_I_BUF] = r.i_buf;
    row.values[NPU_PARAM_O_BUF] = r.o_buf;
    npu_perf_model_lut model(mem);
    ASSERT_EQ(model.update_local_lut(&row, 1), 0);
    ASSERT_EQ(model.enable_lut(npu_perf_model_lut::lut_local_only), 0);
    std::vector<std::unique_ptr<npu_kernel>> kernels = image_candidates(info);
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      k->enable_xtiling(true);
      model.register_kernel(*k);
    }
    ASSERT_EQ(model.run(false, -1), 0) << r.what;
    EXPECT_EQ(model.get_candidate_count(), viable_count) << r.what;
  }
}

uint32_t value_of(const npu_param_value_set& set, uint32_t key) {
  for (const npu_param_value& p : set) {
    if (p.key == key) return p.value;
  }
  return npu_param_unset;
}

// Rows that the kernels' own checks accept but whose sections cannot be
// built, each a candidate of the search with a value changed: hardware
// 1.1 programs 1, 2, 4 or 8 buffers only; an output-channel slice of 16 is
// not a whole group of 32; an x-tiling band of 40 rows leaves the last of
// 64 rows 16 short, which the input DMA would have to pad. The model builds
// a caller's row once before it takes it, and searches instead.
TEST(RealKernelRows, RowsWhoseSectionsCannotBeBuiltFallBackToTheSearch) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  const uint32_t level = npu_log::get_singleton()->level();
  npu_log::get_singleton()->set_level(0);
  npu_mem_model mem;
  npu_lut::layer image{NPU_OP_CONVOLUTION, 64, 64, 3, 64, 64, 32, 3, 3, 1, 1, 1, 1, 1};
  const npu_op_info conv = layer();
  const npu_op_info img = npu_lut::op_info_of(image, npu_lut::kQuantVariants[0]);
  struct Case {
    const char* what;
    npu_op_info info;
    int32_t implementation;
    // Changed in the first candidate where `base_key` holds at least
    // `base_least` and the kernel's checks still take the row.
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    uint32_t base_key;
    uint32_t base_least;
  };
  const Case cases[] = {
      {"loop B with 3 input buffers", conv, 2, {{NPU_PARAM_I_BUF, 3}}, NPU_PARAM_I_BUF, 4},
      {"loop C with 5 weight buffers", conv, 3, {{NPU_PARAM_K_BUF, 5}}, NPU_PARAM_K_BUF, 8},
      {"loop B with a 16-channel slice", conv, 2, {{NPU_PARAM_NO_SLICE, 16}}, NPU_PARAM_NO_SLICE, 32},
      {"x-tiling with a last band 16 rows short", img, 5,
       {{NPU_PARAM_YOUT_SLICE, 40}, {NPU_PARAM_I_BUF, 1}, {NPU_PARAM_O_BUF, 1}}, NPU_PARAM_YOUT_SLICE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&c] {
      std::vector<std::unique_ptr<npu_kernel>> v =
          c.implementation == 5 ? image_candidates(c.info) : npu_lut::candidates(c.info);
      for (const std::unique_ptr<npu_kernel>& k : v) k->enable_xtiling(true);
      return v;
    };
    std::vector<std::unique_ptr<npu_kernel>> kernels = make();
    npu_kernel* target = nullptr;
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      if (k->get_implementation_id() == c.implementation) target = k.get();
    }
    ASSERT_NE(target, nullptr);
    npu_lut_param row{};
    row.op_info = c.info;
    row.implementation_id = static_cast<uint32_t>(c.implementation);
    bool found = false;
    for (const npu_param_value_set& set : npu_param_space(target->get_param_space())) {
      const uint32_t base = value_of(set, c.base_key);
      if (base == npu_param_unset || base < c.base_least) continue;
      for (uint32_t key = 0; key < npu_param_key_count; ++key) {
        row.values[key] = value_of(set, key);
        for (auto [changed, value] : c.changes) {
          if (changed == key) row.values[key] = value;
        }
        target->set_param(key, row.values[key]);
      }
      // The kernel's own checks take the row; its build does not.
      if (target->initialize(false) == 0) {
        found = true;
        break;
      }
    }
    ASSERT_TRUE(found);
    EXPECT_NE(target->try_build(), 0);
    for (uint32_t key = 0; key < npu_param_key_count; ++key) {
      target->set_param(key, npu_param_unset);
    }

    std::vector<std::unique_ptr<npu_kernel>> reference = make();
    const size_t viable_count = enumerate(reference, mem).size();
    npu_perf_model_lut model(mem);
    ASSERT_EQ(model.update_local_lut(&row, 1), 0);
    ASSERT_EQ(model.enable_lut(npu_perf_model_lut::lut_local_only), 0);
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      model.register_kernel(*k);
    }
    ASSERT_EQ(model.run(false, -1), 0);
    EXPECT_EQ(model.get_candidate_count(), viable_count);
  }
  npu_log::get_singleton()->set_level(level);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, RealKernels, testing::Values(NPU_VERSION_1_1, NPU_VERSION_2_0));

}  // namespace
