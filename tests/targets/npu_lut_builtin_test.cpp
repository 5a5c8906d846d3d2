#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "../../tools/npu_lut_candidates.h"
#include "graph/npu_log.h"
#include "sections/npu_hw_scope.h"
#include "targets/npu_lut_tables.h"
#include "targets/npu_mem_model.h"
#include "targets/npu_perf_model_lut.h"

namespace {

struct builtin_table {
  npu_version version;
  const npu_lut_param* rows;
  uint32_t count;
  uint32_t given;  // the rows every build carries come first
  // Rows by kind, of the kinds whose kernels exist: the full counts.
  std::map<uint32_t, uint32_t> kinds;
};

const builtin_table kTables[] = {
    {NPU_VERSION_1_1, npu_lut_11, npu_lut_size_11, 4,
     {{NPU_OP_CONVOLUTION, 305}, {NPU_OP_DEPTHWISE, 156}, {NPU_OP_ELEMENTWISE_ADD, 38},
      {NPU_OP_AVERAGE_POOL, 20}, {NPU_OP_SCALING, 10}}},
    {NPU_VERSION_2_0, npu_lut_20, npu_lut_size_20, 2,
     {{NPU_OP_CONVOLUTION, 766}, {NPU_OP_DEPTHWISE, 218}, {NPU_OP_ELEMENTWISE_ADD, 90},
      {NPU_OP_AVERAGE_POOL, 33}}},
};

// Every searched row is answered from the table: the layer's own candidates
// find it, the kernel of the stored implementation accepts the stored
// tiling, and the search is not run.
TEST(BuiltInTables, EverySearchedRowIsAHitTheKernelAccepts) {
  const uint32_t level = npu_log::get_singleton()->level();
  for (const builtin_table& t : kTables) {
    npu_hw_scope hw(t.version);
    npu_log::get_singleton()->set_level(0);
    npu_mem_model mem;
    npu_perf_model_lut model(mem);
    ASSERT_EQ(model.init(), 0);
    ASSERT_EQ(model.enable_lut(npu_perf_model_lut::lut_global_only), 0);
    std::map<uint32_t, uint32_t> kinds;
    for (uint32_t i = 0; i < t.count; ++i) {
      const npu_lut_param& row = t.rows[i];
      ++kinds[row.op_info.op];
      std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(row.op_info);
      if (i < t.given || kernels.empty()) {
        continue;
      }
      model.reset();
      for (const std::unique_ptr<npu_kernel>& k : kernels) {
        model.register_kernel(*k);
      }
      ASSERT_EQ(model.run(false, -1), 0);
      ASSERT_EQ(model.get_candidate_count(), 1u) << "row " << i << " of hardware " << t.version;
      const npu_perf_result* hit = model.get_best(-1);
      EXPECT_EQ(static_cast<uint32_t>(hit->kernel->get_implementation_id()), row.implementation_id) << i;
      ASSERT_EQ(hit->params.size(), npu_param_key_count);
      for (uint32_t key = 0; key < npu_param_key_count; ++key) {
        EXPECT_EQ(hit->params[key].value, row.values[key]) << "row " << i << " key " << key;
      }
      model.reset();
    }
    for (const auto& kind : t.kinds) {
      EXPECT_EQ(kinds[kind.first], kind.second) << "kind " << kind.first;
    }
  }
  npu_log::get_singleton()->set_level(level);
}

}  // namespace
