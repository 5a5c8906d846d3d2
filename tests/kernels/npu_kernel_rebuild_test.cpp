// A kernel asked to build again. The families whose sections follow the
// last parameters set (convolution, deconvolution, pooling) build again for
// a new tiling into the same section objects, which the assembler may hold,
// from cleared words; the others keep their first build. A build that
// failed part way is replaced by the next, as if from fresh sections.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"
#include "kernels/npu_kernel_deconv_loopc_tnti.h"
#include "kernels/npu_mem_model.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/pool_layer_fixture.h"
#include "kernels/ti_layer_fixture.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

struct family {
  const char* name;
  std::function<std::unique_ptr<npu_kernel>()> make;
  std::function<void(npu_kernel&)> place;
  // The sections follow the last parameters set; otherwise the first build
  // stays.
  bool follows_parameters;
};

std::vector<family> families() {
  const conv_layer conv{16, 16, 32, 16, 16, 32, 3, 3, 1, 1};
  const conv_layer image{64, 64, 3, 64, 64, 32, 3, 3, 1, 1, NPU_QUANT_TF16};
  const conv_layer up{8, 8, 32, 16, 16, 32, 2, 2, 2, 0};
  const kernel_test::pool_layer pool{NPU_OP_MAX_POOL, 16, 16, 32, 8, 8, 2, 2, 2, 0};
  const kernel_test::ti_layer dw{10, 10, 64, 10, 10, 3, 3, 1, 1, NPU_QUANT_TF8, true};
  const auto conv_place = [](npu_kernel& k) { kernel_test::place(k, 32); };
  return {
      {"conv loop-B", [=] { return kernel_test::make_loopb(conv); }, conv_place, true},
      {"conv loop-C", [=] { return kernel_test::make_loopc(conv); }, conv_place, true},
      {"conv txtn", [=] { return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn>(image); },
       conv_place, true},
      {"conv txtn x-tiling",
       [=] { return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn_xtiling>(image); },
       conv_place, true},
      {"deconv loop-B", [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti>(up); },
       conv_place, true},
      {"deconv loop-B sliced",
       [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti_numkxky>(up); },
       conv_place, true},
      {"deconv loop-C", [=] { return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti>(up); },
       conv_place, true},
      {"pool", [=] { return kernel_test::make_pool(pool); },
       [](npu_kernel& k) { kernel_test::place_pool(k); }, true},
      {"per-channel depthwise",
       [=] { return kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(dw, "dw1"); }, conv_place,
       false},
  };
}

// Each section's listing and binary piece, in the order of the set.
std::vector<std::string> section_forms(const npu_bin_obj& obj) {
  std::vector<npu_section*> sections{obj.cal};
  for (npu_dma_section* dma : obj.dma) sections.push_back(dma);
  sections.push_back(obj.cpc);
  std::vector<std::string> out;
  for (npu_section* section : sections) {
    std::ostringstream text;
    std::ostringstream binary;
    if (section != nullptr) {
      section->generate(text);
      section->generateAcoSection(binary);
    }
    out.push_back(text.str());
    out.push_back(binary.str());
  }
  return out;
}

std::vector<const void*> pointers(const npu_bin_obj& obj) {
  std::vector<const void*> out{obj.cal, obj.cpc};
  for (npu_dma_section* dma : obj.dma) out.push_back(dma);
  return out;
}

// Sets a candidate, derives it and builds; the forms of the sections.
std::vector<std::string> build(npu_kernel& k, const family& f, const npu_param_value_set& set) {
  kernel_test::apply(k, set);
  EXPECT_EQ(k.initialize(false), 0);
  f.place(k);
  EXPECT_EQ(k.initialize(true), 0);
  npu_bin_obj obj;
  EXPECT_EQ(k.get_npu_obj(obj), 0);
  return section_forms(obj);
}

TEST(NpuKernelRebuildTest, ABuildForNewParametersWritesFreshWordsIntoTheSameSections) {
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(version);
    for (const family& f : families()) {
      SCOPED_TRACE(std::string(f.name) + " on " + std::to_string(version));
      std::unique_ptr<npu_kernel> k = f.make();
      const npu_param_space space = k->get_param_space();
      ASSERT_GE(space.size(), 2u);
      // The first and the last viable candidate: two different tilings.
      int first = -1;
      int last = -1;
      for (uint32_t i = 0; i < space.size(); ++i) {
        kernel_test::apply(*k, space[i]);
        if (k->initialize(false) == 0) {
          if (first < 0) first = static_cast<int>(i);
          last = static_cast<int>(i);
        }
      }
      ASSERT_GE(first, 0);
      ASSERT_NE(first, last);
      const npu_param_value_set& a = space[static_cast<uint32_t>(first)];
      const npu_param_value_set& b = space[static_cast<uint32_t>(last)];
      // What a kernel that never built anything else builds for each.
      const std::vector<std::string> fresh_a = build(*f.make(), f, a);
      const std::vector<std::string> fresh_b = build(*f.make(), f, b);
      ASSERT_NE(fresh_a, fresh_b);

      EXPECT_EQ(build(*k, f, a), fresh_a);
      npu_bin_obj lent;
      ASSERT_EQ(k->get_npu_obj(lent), 0);

      kernel_test::apply(*k, b);
      EXPECT_EQ(k->initialize(false), 0);
      EXPECT_EQ(k->is_initialized(), !f.follows_parameters);
      // A trial of the new tiling builds sections of its own.
      EXPECT_EQ(k->try_build(), 0);
      EXPECT_EQ(section_forms(lent), fresh_a);
      EXPECT_EQ(k->initialize(true), 0);
      EXPECT_TRUE(k->is_initialized());
      npu_bin_obj again;
      ASSERT_EQ(k->get_npu_obj(again), 0);
      // Read through the pointers lent first.
      EXPECT_EQ(pointers(again), pointers(lent));
      EXPECT_EQ(section_forms(lent), f.follows_parameters ? fresh_b : fresh_a);

      // The same parameters again: the same words.
      EXPECT_EQ(k->initialize(false), 0);
      EXPECT_EQ(k->initialize(true), 0);
      EXPECT_EQ(section_forms(lent), f.follows_parameters ? fresh_b : fresh_a);
    }
  }
}

// A build that fails after its DMA sections (an activation the compute
// array has no code for) leaves them; the next build starts from fresh
// sections, as a kernel that never failed.
TEST(NpuKernelRebuildTest, ABuildThatFailedPartWayIsReplacedFromFreshSections) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  const conv_layer l{8, 8, 32, 8, 8, 32, 3, 3, 1, 1};
  npu_mem_model mem;
  auto fresh = kernel_test::make_loopb(l);
  ASSERT_EQ(kernel_test::run_search(*fresh, mem).final_status, 0);
  kernel_test::place(*fresh, 32);
  ASSERT_EQ(fresh->initialize(true), 0);

  auto failed = kernel_test::make_loopb(l);
  ASSERT_EQ(kernel_test::run_search(*failed, mem).final_status, 0);
  kernel_test::place(*failed, 32);
  npu_activation_descriptor act;
  act.type = 4;
  failed->configure_activation_data(act);
  ASSERT_NE(failed->initialize(true), 0);
  npu_bin_obj partial;
  ASSERT_EQ(failed->get_npu_obj(partial), 0);
  ASSERT_NE(partial.dma[NPU_DATA_INPUT], nullptr);
  act.type = NPU_ACTIVATION_RELU;
  act.m = 1234;
  act.p = 17;
  act.k = 9;
  failed->configure_activation_data(act);
  ASSERT_EQ(failed->initialize(true), 0);

  npu_bin_obj a;
  npu_bin_obj b;
  ASSERT_EQ(failed->get_npu_obj(a), 0);
  ASSERT_EQ(fresh->get_npu_obj(b), 0);
  EXPECT_EQ(section_forms(a), section_forms(b));
}

// A loop-B kernel that shows its stored layouts.
class probed_loopb : public npu_kernel_conv_loopb_tnti {
 public:
  using npu_kernel_conv_loopb_tnti::npu_kernel_conv_loopb_tnti;
  uint32_t stored_meta_size(npu_data_type type) const { return layout(type).meta_size; }
};

// A trial build of a chosen tiling, before memory planning placed the
// items, of a layer whose output is compressed: it builds against a
// placeholder buffer with the output's metadata in front, and leaves the
// kernel unbuilt with its places, parameters, candidates and stored
// layouts as they were, so that the real build later moves the output
// behind its metadata once.
TEST(NpuKernelRebuildTest, ATrialBuildLeavesTheKernelAsItWas) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  const conv_layer l{16, 16, 32, 16, 16, 32, 3, 3, 1, 1};
  probed_loopb k("conv1");
  kernel_test::configure(k, l);
  npu_tensor_descriptor out;
  ASSERT_EQ(k.get_data_tensor_info(NPU_DATA_OUTPUT, out), 0);
  out.compressed = true;
  k.config_data(NPU_DATA_OUTPUT, out);
  npu_mem_model mem;
  ASSERT_EQ(kernel_test::run_search(k, mem).final_status, 0);
  const size_t candidates = k.get_param_space().size();
  uint32_t params[npu_param_key_count];
  for (uint32_t key = 0; key < npu_param_key_count; ++key) params[key] = k.get_param(key);
  const uint32_t meta = k.stored_meta_size(NPU_DATA_OUTPUT);

  EXPECT_EQ(k.try_build(), 0);
  EXPECT_FALSE(k.is_initialized());
  npu_bin_obj none;
  ASSERT_EQ(k.get_npu_obj(none), 0);
  EXPECT_EQ(none.cal, nullptr);
  EXPECT_EQ(none.dma[NPU_DATA_OUTPUT], nullptr);
  for (uint32_t key = 0; key < npu_param_key_count; ++key) EXPECT_EQ(k.get_param(key), params[key]) << key;
  EXPECT_EQ(k.get_param_space().size(), candidates);
  EXPECT_EQ(k.stored_meta_size(NPU_DATA_OUTPUT), meta);
  npu_mem_info place;
  ASSERT_EQ(k.get_data_mem_info(NPU_DATA_OUTPUT, place), 0);
  EXPECT_TRUE(place.addr_symbol.empty());

  // The real build: the output moves behind its metadata.
  kernel_test::place(k, 32);
  npu_data_layout_descriptor laid;
  ASSERT_EQ(k.get_data_layout(NPU_DATA_OUTPUT, laid), 0);
  ASSERT_EQ(k.initialize(true), 0);
  ASSERT_EQ(k.get_data_mem_info(NPU_DATA_OUTPUT, place), 0);
  EXPECT_EQ(place.meta_addr_symbol, "$_4");
  EXPECT_EQ(place.addr_symbol, "$_4+" + std::to_string(laid.meta_size));
}

}  // namespace
