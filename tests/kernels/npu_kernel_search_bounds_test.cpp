// Every tiling search starts from the largest tile its TCMs can hold: a
// layer whose declared output is about 1.28e9 pixels wide or high (the
// shape a fuzzed op list reached) is searched in a bounded number of steps,
// where the walks from the layer's size took a billion.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"
#include "kernels/npu_kernel_deconv_loopc_tnti.h"
#include "kernels/npu_kernel_deconv_loopc_tnti_numkxky.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/pool_layer_fixture.h"
#include "kernels/ti_layer_fixture.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;
using kernel_test::pool_layer;
using kernel_test::ti_layer;

constexpr uint32_t kWide = 1280000000u;
// Far above what any TCM-bounded walk takes for these layers (each walks
// at most about a thousand tile widths of a few band heights), far below
// the width.
constexpr uint64_t kStepBound = 1u << 16;

struct bound_case {
  const char* what;
  std::function<std::unique_ptr<npu_kernel>()> make;
  // A tiling of a 16-pixel input cannot cover a 1.28e9-pixel output: the
  // far edge would lie 15 pixels past the input at most.
  bool none;
};

std::vector<bound_case> cases() {
  const ti_layer wide{16, 16, 32, kWide, 8, 2, 2, 2};
  const ti_layer tall{16, 16, 32, 8, kWide, 3, 3, 1, 1};
  const conv_layer conv_wide{16, 16, 32, kWide, 8, 32, 3, 3, 1, 1};
  const conv_layer deconv_wide{8, 8, 32, kWide, 16, 32, 2, 2, 2, 0};
  return {
      {"per-channel max pool, wide", [=] { return kernel_test::make_ti<npu_ti_kernel_max_pool>(wide, "p"); },
       true},
      {"per-channel average pool, wide",
       [=] { return kernel_test::make_ti<npu_ti_kernel_avg_pool>(wide, "p", NPU_OP_AVERAGE_POOL); }, true},
      {"per-channel depthwise, tall",
       [=] { return kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(tall, "dw"); }, true},
      {"conv loop-B, wide", [=] { return kernel_test::make_loopb(conv_wide); }, true},
      {"conv loop-C, wide", [=] { return kernel_test::make_loopc(conv_wide); }, true},
      {"conv loop-C, deep", [] { return kernel_test::make_loopc({16, 16, kWide, 16, 16, 32, 3, 3, 1, 1}); },
       false},
      {"deconv loop-B, wide",
       [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti>(deconv_wide); }, true},
      {"deconv loop-B sliced, wide",
       [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti_numkxky>(deconv_wide); }, true},
      {"deconv loop-C, wide",
       [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti>(deconv_wide); }, true},
      {"deconv loop-C sliced, wide",
       [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti_numkxky>(deconv_wide); }, true},
      {"conv x-tiling, wide",
       [] {
         return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn_xtiling>(
             conv_layer{16, 16, 3, kWide, 8, 32, 3, 3, 1, 1});
       },
       false},
      {"conv x-tiling, tall",
       [] {
         return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn_xtiling>(
             conv_layer{16, 16, 3, 32, kWide, 32, 3, 3, 1, 1});
       },
       false},
      {"pool kernel max pool, wide",
       [] { return kernel_test::make_pool(pool_layer{NPU_OP_MAX_POOL, 16, 16, 32, kWide, 8, 2, 2, 2, 0}); },
       false},
      {"pool kernel max pool, tall",
       [] { return kernel_test::make_pool(pool_layer{NPU_OP_MAX_POOL, 16, 16, 32, 8, kWide, 2, 2, 2, 0}); },
       true},
  };
}

TEST(NpuKernelSearchBoundsTest, SearchesOfFarTooLargeLayersTakeBoundedSteps) {
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(version);
    for (const bound_case& c : cases()) {
      for (bool xtiling : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (xtiling ? " with x-tiling" : "") + " on " +
                     std::to_string(version));
        std::unique_ptr<npu_kernel> k = c.make();
        k->enable_xtiling(xtiling);
        const npu_param_space& space = k->get_param_space();
        if (c.none) {
          EXPECT_TRUE(space.empty()) << space.size();
        }
        EXPECT_GT(k->search_steps(), 0u);
        EXPECT_LT(k->search_steps(), kStepBound);
      }
    }
  }
}

// The widest tile the per-channel search tries is the one whose single
// output row fills the output TCM. Hardware 1.1, a 1 x 1 max pool of
// 32 one-byte channels over 2 rows: a 1024-column tile of one row is
// 1024 * 32 = 32768 bytes, exactly TCM 2, and is offered; a 1025-column
// output has no tile of 1025 columns (32800 bytes), and the widest tile
// that divides it is 205.
TEST(NpuKernelSearchBoundsTest, TheWidestTileThatFitsTheOutputTcmIsOffered) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    uint32_t width, widest;
  };
  for (const Case& c : {Case{1024, 1024}, Case{1025, 205}}) {
    auto k = kernel_test::make_ti<npu_ti_kernel_max_pool>(ti_layer{c.width, 2, 32, c.width, 2, 1, 1, 1}, "p");
    uint32_t widest = 0;
    for (const npu_param_value_set& set : k->get_param_space()) {
      for (const npu_param_value& p : set) {
        if (p.key == NPU_PARAM_XOUT_SLICE && p.value > widest) widest = p.value;
      }
    }
    EXPECT_EQ(widest, c.widest) << c.width;
  }
}

}  // namespace
