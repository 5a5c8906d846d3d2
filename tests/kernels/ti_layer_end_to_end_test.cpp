// Every per-channel member from candidate search to sections the assembler
// takes, on both hardware versions: every viable candidate of a small
// layer is built and assembled.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernels/kernel_layer_assembly.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "kernels/ti_layer_fixture.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::ti_layer;

// One kernel type with a layer for it. make returns a new, unconfigured kernel on each call, and
// sections lists the expected names in the order the kernel emits them.
struct member_case {
  const char* name;
  ti_layer layer;
  std::function<std::unique_ptr<npu_ti_kernel>()> make;
  std::vector<std::string> sections;
};

std::unique_ptr<npu_ti_kernel> resize(bool align) {
  auto k = std::make_unique<npu_ti_kernel_resize>("rs1");
  k->configure_align_corners(align);
  return k;
}

// The max pool expects no weight section although configure() gives it a weight descriptor, and
// only the depthwise members expect a bias section. The pool's 40 channels do not fill whole
// blocks of 32. The 16-bit depthwise layer halves its size: (8 + 2 - 3) / 2 + 1 = 4, rounded down.
std::vector<member_case> members() {
  const ti_layer pool{12, 12, 40, 6, 6, 2, 2, 2};
  const ti_layer dw{10, 10, 64, 10, 10, 3, 3, 1, 1, NPU_QUANT_TF8, true};
  const ti_layer dw16{8, 8, 32, 4, 4, 3, 3, 2, 1, NPU_QUANT_TF16, true, 1};
  const ti_layer up{5, 4, 32, 10, 8, 2, 2};
  const ti_layer one{1, 1, 32, 4, 4, 1, 1};
  return {
      {"avg", pool, [] { return std::make_unique<npu_ti_kernel_avg_pool>("p1", NPU_OP_AVERAGE_POOL); },
       {"p1_cal", "p1_input_read_dma_cfg", "p1_weight_read_dma_cfg", "p1_output_write_dma_cfg",
        "p1_cpc"}},
      {"max", pool, [] { return std::make_unique<npu_ti_kernel_max_pool>("p1"); },
       {"p1_cal", "p1_input_read_dma_cfg", "p1_output_write_dma_cfg", "p1_cpc"}},
      {"depthwise", dw, [] { return std::make_unique<npu_ti_kernel_depthwise_conv>("dw1"); },
       {"dw1_cal", "dw1_input_read_dma_cfg", "dw1_weight_read_dma_cfg", "dw1_bias_read_dma_cfg",
        "dw1_output_write_dma_cfg", "dw1_cpc"}},
      {"depthwise 16-bit stride 2", dw16,
       [] { return std::make_unique<npu_ti_kernel_depthwise_conv>("dw1"); },
       {"dw1_cal", "dw1_input_read_dma_cfg", "dw1_weight_read_dma_cfg", "dw1_bias_read_dma_cfg",
        "dw1_output_write_dma_cfg", "dw1_cpc"}},
      {"resize", up, [] { return resize(false); },
       {"rs1_cal", "rs1_input_read_dma_cfg", "rs1_weight_read_dma_cfg", "rs1_output_write_dma_cfg",
        "rs1_cpc"}},
      {"resize align corners", up, [] { return resize(true); },
       {"rs1_cal", "rs1_input_read_dma_cfg", "rs1_weight_read_dma_cfg", "rs1_output_write_dma_cfg",
        "rs1_cpc"}},
      {"resize single pixel", one, [] { return resize(false); },
       {"rs1_cal", "rs1_input_read_dma_cfg", "rs1_weight_read_dma_cfg", "rs1_output_write_dma_cfg",
        "rs1_cpc"}},
  };
}

// The alignment is handed to the assembler together with the version it belongs to: 16 for 1.1 and
// 32 for 2.0.
struct version_case {
  npu_version version;
  uint32_t alignment;
};

class TiLayerEndToEndTest : public testing::TestWithParam<version_case> {};

// One kernel runs the search; each candidate is then replayed on a kernel of its own, first as a
// check, then placed in memory and built for real.
TEST_P(TiLayerEndToEndTest, EveryViableCandidateBuildsSectionsTheAssemblerTakes) {
  npu_hw_scope hw(GetParam().version);
  for (const member_case& m : members()) {
    auto search = m.make();
    kernel_test::configure(*search, m.layer);
    const npu_param_space space = search->get_param_space();
    ASSERT_FALSE(space.empty()) << m.name;
    uint32_t built = 0;
    for (const npu_param_value_set& set : space) {
      // A fresh kernel, so that no parameter of the previous candidate is left in it.
      auto k = m.make();
      kernel_test::configure(*k, m.layer);
      k->get_param_space();  // layer derivation, and the resize retry, as in the search
      kernel_test::apply(*k, set);
      const std::string what = std::string(m.name) + " " + kernel_test::param_listing({set});
      // Skipping hides nothing: a candidate refused here is missing from built, and the comparison
      // after the loop fails.
      if (k->initialize(false) != 0) continue;
      // Addresses are assigned between the two passes, since the second one builds the sections
      // that are assembled below.
      kernel_test::place(*k, 0);
      ASSERT_EQ(k->initialize(true), 0) << what;
      EXPECT_EQ(kernel_test::section_names(*k), m.sections) << what;
      const section_test::assembled_chunk chunk =
          kernel_test::assemble_layer(*k, GetParam().alignment);
      // The streamed part is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(chunk.faults.empty()) << what << chunk.faults.front();
      EXPECT_EQ(chunk.status, 0) << what;
      // Reached only if both initialize() passes returned 0.
      ++built;
    }
    // The space offers only candidates that derive and check.
    EXPECT_EQ(built, space.size()) << m.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TiLayerEndToEndTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 16},
                                         version_case{NPU_VERSION_2_0, 32}));

}  // namespace
