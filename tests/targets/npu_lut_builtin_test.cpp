#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <memory>
#include <set>
#include <vector>

#include "../../tools/npu_lut_candidates.h"
#include "graph/npu_log.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"
#include "targets/npu_hash_key.h"
#include "targets/npu_lut_tables.h"
#include "targets/npu_perf_model_lut.h"

namespace {

struct builtin_table {
  npu_version version;
  const npu_lut_param* rows;
  uint32_t count;
  std::vector<uint32_t> given;  // where the rows every build carries stand
  uint32_t total;
  // Rows by kind: every kind the table holds.
  std::map<uint32_t, uint32_t> kinds;
};

const builtin_table kTables[] = {
    {NPU_VERSION_1_1, npu_lut_11, npu_lut_size_11, {0, 56, 59, 529}, 561,
     {{NPU_OP_CONVOLUTION, 305}, {NPU_OP_DEPTHWISE, 156}, {NPU_OP_ELEMENTWISE_ADD, 38},
      {NPU_OP_MAX_POOL, 28}, {NPU_OP_AVERAGE_POOL, 20}, {NPU_OP_SCALING, 10}, {NPU_OP_DECONV, 4}}},
    {NPU_VERSION_2_0, npu_lut_20, npu_lut_size_20, {0, 461}, 1282,
     {{NPU_OP_CONVOLUTION, 766}, {NPU_OP_DEPTHWISE, 218}, {NPU_OP_MAX_POOL, 133},
      {NPU_OP_ELEMENTWISE_ADD, 90}, {NPU_OP_SCALING, 41}, {NPU_OP_AVERAGE_POOL, 33}, {NPU_OP_DECONV, 1}}},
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
      if (std::count(t.given.begin(), t.given.end(), i) != 0 || kernels.empty()) {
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
    EXPECT_EQ(t.count, t.total);
    EXPECT_EQ(kinds, t.kinds);
  }
  npu_log::get_singleton()->set_level(level);
}

// Per-channel weights reach the accelerator as 16-bit weights between 8-bit
// maps. The tables tune that form right after plain 8-bit data, so the
// convolutions and depthwise convolutions of the networks most often handed
// over that way are answered from the tables, as their per-tensor twins
// are: every one of MobileNet v1 and v2 at 224 on both versions, and of
// ResNet-50 at 224 on 2.0. On 1.1 the 305 convolution rows run out within
// ResNet-50: its last three shapes, four layers (the 7 x 7 stage's
// projection and reductions from 2048 channels, and the classifier), are
// searched.
TEST(BuiltInTables, PerChannelWeightFormsOfTheCommonNetworksHaveRows) {
  const npu_lut::quant_variant per_channel{NPU_QUANT_TF8, NPU_QUANT_TF16, NPU_QUANT_TF8};
  const struct {
    const char* name;
    void (*walk)(std::vector<npu_lut::layer>&, uint32_t);
    uint32_t searched_on_11;  // layers without a row on 1.1
  } networks[] = {
      {"MobileNet v1",
       [](std::vector<npu_lut::layer>& out, uint32_t size) { npu_lut::mobilenet_v1(out, size); }, 0},
      {"MobileNet v2", npu_lut::mobilenet_v2, 0},
      {"ResNet-50", npu_lut::resnet50, 4},
  };
  for (const builtin_table& t : kTables) {
    std::set<npu_hash_key> keys;
    for (uint32_t i = 0; i < t.count; ++i) {
      keys.insert(npu_hash_key(t.rows[i].op_info));
    }
    for (const auto& n : networks) {
      std::vector<npu_lut::layer> layers;
      n.walk(layers, 224);
      uint32_t windows = 0;
      uint32_t found = 0;
      for (const npu_lut::layer& l : layers) {
        if (l.op != NPU_OP_CONVOLUTION && l.op != NPU_OP_DEPTHWISE) {
          continue;
        }
        ++windows;
        found += keys.count(npu_hash_key(npu_lut::op_info_of(l, per_channel))) != 0 ? 1 : 0;
      }
      SCOPED_TRACE(std::string(n.name) + " on hardware " + std::to_string(t.version));
      ASSERT_GT(windows, 0u);
      EXPECT_EQ(found, windows - (t.version == NPU_VERSION_1_1 ? n.searched_on_11 : 0));
    }
  }
}

// Every carried row but the scaling one stands where the tables place it
// and answers a lookup of its layer with its own tiling: the 7x1
// convolution of hardware 1.1 (loop C), its 3x3 depthwise convolution and
// residual addition (kernels without an implementation id), its 2x2
// deconvolution (loop B), and the 7x7 stem convolution of hardware 2.0,
// whose image-major kernel (implementation 4) the convolution target adds
// to its candidates when that path is enabled.
TEST(BuiltInTables, EveryCarriedRowAnswersALookup) {
  const struct {
    npu_version version;
    const npu_lut_param* rows;
    uint32_t index;
    npu_op_type op;
    uint32_t implementation;
    bool image_major;
  } cases[] = {
      {NPU_VERSION_1_1, npu_lut_11, 0, NPU_OP_CONVOLUTION, 3, false},
      {NPU_VERSION_1_1, npu_lut_11, 56, NPU_OP_DEPTHWISE, npu_param_unset, false},
      {NPU_VERSION_1_1, npu_lut_11, 59, NPU_OP_ELEMENTWISE_ADD, npu_param_unset, false},
      {NPU_VERSION_1_1, npu_lut_11, 529, NPU_OP_DECONV, 1, false},
      {NPU_VERSION_2_0, npu_lut_20, 0, NPU_OP_CONVOLUTION, 4, true},
  };
  const uint32_t level = npu_log::get_singleton()->level();
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.index) + " of hardware " + std::to_string(c.version));
    npu_hw_scope hw(c.version);
    npu_log::get_singleton()->set_level(0);
    npu_mem_model mem;
    npu_perf_model_lut model(mem);
    ASSERT_EQ(model.init(), 0);
    ASSERT_EQ(model.enable_lut(npu_perf_model_lut::lut_global_only), 0);
    const npu_lut_param& row = c.rows[c.index];
    ASSERT_EQ(row.op_info.op, c.op);
    ASSERT_EQ(row.implementation_id, c.implementation);
    std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(row.op_info);
    if (c.image_major) {
      kernels.push_back(npu_lut::convolution<npu_kernel_conv_loopc_txtn>(row.op_info, "layer"));
    }
    ASSERT_FALSE(kernels.empty());
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      model.register_kernel(*k);
    }
    ASSERT_EQ(model.run(false, -1), 0);
    ASSERT_EQ(model.get_candidate_count(), 1u);
    const npu_perf_result* hit = model.get_best(-1);
    EXPECT_EQ(static_cast<uint32_t>(hit->kernel->get_implementation_id()), c.implementation);
    ASSERT_EQ(hit->params.size(), npu_param_key_count);
    for (uint32_t key = 0; key < npu_param_key_count; ++key) {
      EXPECT_EQ(hit->params[key].value, row.values[key]) << "key " << key;
    }
    model.reset();
  }
  npu_log::get_singleton()->set_level(level);
}

// The carried scaling row of hardware 2.0 (1x1 to 24x24) keeps the
// implementation 6 it was tuned under. No kernel that serves a scaling
// layer has that number, so its lookup is a miss: the layer gets what the
// full search gives it.
TEST(BuiltInTables, TheCarriedScalingRowKeepsImplementationSixAndIsAMiss) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  const uint32_t level = npu_log::get_singleton()->level();
  npu_log::get_singleton()->set_level(0);
  const npu_lut_param& row = npu_lut_20[461];
  ASSERT_EQ(row.op_info.op, NPU_OP_SCALING);
  EXPECT_EQ(row.op_info.output[0], 24u);
  EXPECT_EQ(row.implementation_id, 6u);
  npu_mem_model mem;
  npu_perf_model search(mem);
  std::vector<std::unique_ptr<npu_kernel>> reference = npu_lut::candidates(row.op_info);
  ASSERT_FALSE(reference.empty());
  for (const std::unique_ptr<npu_kernel>& k : reference) {
    EXPECT_NE(k->get_implementation_id(), 6);
    search.register_kernel(*k);
  }
  ASSERT_EQ(search.run(false, -1), 0);
  npu_perf_model_lut model(mem);
  ASSERT_EQ(model.init(), 0);
  ASSERT_EQ(model.enable_lut(npu_perf_model_lut::lut_global_only), 0);
  std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(row.op_info);
  for (const std::unique_ptr<npu_kernel>& k : kernels) {
    model.register_kernel(*k);
  }
  npu_log::get_singleton()->set_level(3);
  testing::internal::CaptureStdout();
  const int status = model.run(false, -1);
  const std::string printed = testing::internal::GetCapturedStdout();
  npu_log::get_singleton()->set_level(0);
  ASSERT_EQ(status, 0);
  EXPECT_NE(printed.find("layer lut miss!"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("cached data invalid"), std::string::npos) << printed;
  EXPECT_EQ(model.get_candidate_count(), search.get_candidate_count());
  ASSERT_NE(model.get_best(-1), nullptr);
  ASSERT_NE(search.get_best(-1), nullptr);
  EXPECT_EQ(model.get_best(-1)->params.size(), search.get_best(-1)->params.size());
  for (size_t i = 0; i < search.get_best(-1)->params.size(); ++i) {
    EXPECT_EQ(model.get_best(-1)->params[i].value, search.get_best(-1)->params[i].value) << i;
  }
  model.reset();
  search.reset();
  npu_log::get_singleton()->set_level(level);
}

// Deconvolution rows name a loop-B kernel, both of which every
// deconvolution target offers: the whole-kernel form (1, "DECONV-LOOPB")
// on hardware 1.1 and the phase-sliced form (2, "DECONV-LOOPB-NUMKXKY") on
// 2.0. (That a hit answers through the kernel of its row's number, every
// searched and carried row above shows.)
TEST(BuiltInTables, DeconvolutionRowsNameTheLoopBKernelOfTheirVersion) {
  const struct {
    npu_version version;
    const npu_lut_param* rows;
    uint32_t count;
    int32_t implementation;
    const char* kernel;
    uint32_t deconvolutions;
  } tables[] = {
      {NPU_VERSION_1_1, npu_lut_11, npu_lut_size_11, 1, "DECONV-LOOPB", 4},
      {NPU_VERSION_2_0, npu_lut_20, npu_lut_size_20, 2, "DECONV-LOOPB-NUMKXKY", 1},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.kernel);
    npu_hw_scope hw(t.version);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < t.count; ++i) {
      const npu_lut_param& row = t.rows[i];
      if (row.op_info.op != NPU_OP_DECONV) {
        continue;
      }
      ++seen;
      EXPECT_EQ(row.implementation_id, static_cast<uint32_t>(t.implementation)) << "row " << i;
      uint32_t named = 0;
      for (const std::unique_ptr<npu_kernel>& k : npu_lut::candidates(row.op_info)) {
        if (k->get_implementation_id() == t.implementation) {
          ++named;
          EXPECT_STREQ(k->get_op_name(), t.kernel) << "row " << i;
        }
      }
      EXPECT_EQ(named, 1u) << "row " << i;
    }
    EXPECT_EQ(seen, t.deconvolutions);
  }
}

}  // namespace
