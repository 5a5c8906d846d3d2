#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/npu_kernel_deconv_loopc_tnti_numkxky.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::conv_layer;

std::unique_ptr<npu_kernel_deconv_loopb_tnti_numkxky> make_numkxky(const conv_layer& l) {
  return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti_numkxky>(l);
}

// 4x4 kernel at stride 2: two weight slices of 2 rows, 2 x 2 sub-kernels.
const conv_layer kLayer{8, 8, 32, 16, 16, 32, 4, 4, 2, 0};

void set_slices(npu_kernel& k, uint32_t kx_slice, uint32_t ky_slice) {
  for (auto [key, value] : {std::pair<uint32_t, uint32_t>{0, 16}, {1, 16}, {4, kx_slice},
                            {5, ky_slice}, {8, 1}}) {
    k.set_param(key, value);
  }
}

// Both phase-sliced forms: their names, and one weight slice per y phase
// (a width cut is -4 in the loop-B form, -1 in the loop-C form).
TEST(NpuKernelDeconvNumkxkyTest, OneWeightSlicePerYPhase) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  using make_fn = std::unique_ptr<npu_kernel_deconv_tnti_loop> (*)(const conv_layer&);
  struct Form {
    make_fn make;
    const char* name;
    int implementation_id;
    uint32_t algorithm_id;
    int width_split;
  };
  const Form forms[] = {
      {[](const conv_layer& l) -> std::unique_ptr<npu_kernel_deconv_tnti_loop> {
         return make_numkxky(l);
       },
       "DECONV-LOOPB-NUMKXKY", 2, 2, -4},
      {[](const conv_layer& l) -> std::unique_ptr<npu_kernel_deconv_tnti_loop> {
         return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti_numkxky>(l);
       },
       "DECONV-LOOPC-NUMKXKY", 4, 3, -1},
  };
  for (const Form& f : forms) {
    EXPECT_STREQ(f.make(kLayer)->get_op_name(), f.name);
    EXPECT_EQ(f.make(kLayer)->get_implementation_id(), f.implementation_id);
    EXPECT_EQ(f.make(kLayer)->get_algorithm_id(), f.algorithm_id);
    struct Case {
      uint32_t kx_slice, ky_slice;
      int status;
    };
    const Case cases[] = {
        {4, 2, 0},              // two slices = sy
        {4, 4, -4},             // one slice
        {2, 2, f.width_split},  // the width cut in two
    };
    for (const Case& c : cases) {
      auto k = f.make(kLayer);
      set_slices(*k, c.kx_slice, c.ky_slice);
      EXPECT_EQ(k->initialize(false), c.status) << f.name << " " << c.kx_slice << " " << c.ky_slice;
    }
    auto k = f.make(kLayer);
    set_slices(*k, 4, 2);
    ASSERT_EQ(k->initialize(false), 0);
    EXPECT_EQ(k->get_tiling().ky_blocks, 2u);
    EXPECT_EQ(k->get_geometry().sub_kx, 2u);
    EXPECT_EQ(k->get_geometry().sub_ky, 2u);
    EXPECT_EQ(k->get_geometry().phases_x, 2u);
    EXPECT_EQ(k->get_geometry().phases_y, 1u);
  }
}

TEST(NpuKernelDeconvLoopbNumkxkyTest, WideChannelSlicesNeedOneColumnOfTiles) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  for (auto [xout, status] : {std::pair<uint32_t, int>{8, -1}, {16, 0}}) {
    auto k = make_numkxky({8, 8, 32, 16, 16, 64, 4, 4, 2, 0});
    set_slices(*k, 4, 2);
    k->set_param(NPU_PARAM_XOUT_SLICE, xout);
    k->set_param(NPU_PARAM_YOUT_SLICE, 8);
    k->set_param(NPU_PARAM_NO_SLICE, 64);
    EXPECT_EQ(k->initialize(false), status) << xout;
  }
}

TEST(NpuKernelDeconvLoopbNumkxkyTest, CandidatesHoldOneSliceOfAllChannels) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_numkxky(kLayer);
  const npu_param_space& space = k->get_param_space();
  ASSERT_FALSE(space.empty());
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_NO_SLICE), (std::set<uint32_t>{32}));
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_KX_SLICE), (std::set<uint32_t>{4}));
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_KY_SLICE), (std::set<uint32_t>{2}));
}

// Its own write DMA interleaves the y phases: one pixel row of each phase
// per memory row.
TEST(NpuKernelDeconvLoopbNumkxkyTest, OutputDmaAndSourcesOfOnePhase) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_numkxky(kLayer);
  set_slices(*k, 4, 2);
  npu_cal_section* cal = kernel_test::build_cal(*k, 32);
  ASSERT_NE(cal, nullptr);
  const npu_cal_data_source* in = cal->data_source(NPU_CAL_SOURCE_INPUT);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->loop_count, 14);
  EXPECT_EQ(in->iter_reset_loop, 14);
  EXPECT_EQ(in->loop[1].cnt_max, 2u);  // y-phase slices
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_KERNEL)->loop_count, 11);
  EXPECT_EQ(cal->data_source(NPU_CAL_SOURCE_OUTPUT)->loop_count, 6);
  // Accumulation loops 5 to 8, pixel loops 12 and 13.
  const npu_cal_data_loader* bias = cal->data_loader(NPU_CAL_SOURCE_BIAS);
  ASSERT_EQ(bias->entry[0].predicate.count, 4u);
  EXPECT_EQ(bias->entry[0].predicate.conditions[0].loop, 5u);
  EXPECT_EQ(cal->data_operator()->entry[1].predicate.conditions[0].loop, 12u);
  npu_bin_obj obj;
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  ASSERT_NE(obj.dma[NPU_DATA_OUTPUT], nullptr);
  EXPECT_EQ(obj.dma[NPU_DATA_OUTPUT]->getName(), "deconv1_output_write_dma_cfg");
}

// The weight slice of a phase serves every tile of the layer: with 8 x 8
// tiles of the 16 x 16 output (2 x 2 tiles) the weight source counts
// ky' 2 * kx' 2 * nb 1 * gb 1 * py 1 * px 2 * x_blocks 2 * y_blocks 2 = 32
// steps before it releases the slice, not the 8 steps of one tile.
TEST(NpuKernelDeconvLoopbNumkxkyTest, WeightSliceIsHeldForEveryTileOfItsPhase) {
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(version);
    struct Case {
      uint32_t tile, steps;
    };
    for (const Case& c : {Case{16, 8}, Case{8, 32}}) {
      auto k = make_numkxky(kLayer);
      set_slices(*k, 4, 2);
      k->set_param(NPU_PARAM_XOUT_SLICE, c.tile);
      k->set_param(NPU_PARAM_YOUT_SLICE, c.tile);
      npu_cal_section* cal = kernel_test::build_cal(*k, 32);
      ASSERT_NE(cal, nullptr) << version << " " << c.tile;
      const npu_cal_data_source* w = cal->data_source(NPU_CAL_SOURCE_KERNEL);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->iter_cnt_max, c.steps) << version << " " << c.tile;
      EXPECT_EQ(w->iter_cnt_done_sync, c.steps) << version << " " << c.tile;
    }
  }
}

// Both phase-sliced forms, on both versions: every candidate the search
// keeps builds sections the assembler takes.
TEST(NpuKernelDeconvNumkxkyTest, EveryViableCandidateBuilds) {
  for (auto [version, alignment] : {std::pair<npu_version, uint32_t>{NPU_VERSION_1_1, 16},
                                    {NPU_VERSION_2_0, 32}}) {
    npu_hw_scope hw(version);
    for (const conv_layer& layer : {kLayer, conv_layer{10, 10, 64, 20, 20, 32, 2, 2, 2, 0},
                                    conv_layer{10, 10, 32, 20, 20, 64, 2, 2, 2, 0}}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(layer.in_x) + " " +
                   std::to_string(layer.out_no));
      uint32_t built_b = 0;
      uint32_t built_c = 0;
      kernel_test::build_every_viable_candidate([&layer] { return make_numkxky(layer); },
                                                layer.out_no, alignment, built_b);
      kernel_test::build_every_viable_candidate(
          [&layer] { return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti_numkxky>(layer); },
          layer.out_no, alignment, built_c);
      EXPECT_GT(built_b, 0u);
      EXPECT_GT(built_c, 0u);
    }
  }
}

}  // namespace
