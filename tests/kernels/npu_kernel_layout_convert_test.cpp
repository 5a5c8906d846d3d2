#include "kernels/npu_kernel_layout_convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_layer_assembly.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/layout_convert_fixture.h"
#include "kernels/pool_layer_fixture.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::make_converter;
using kernel_test::tensor;

std::unique_ptr<npu_kernel_layout_convert> built(uint32_t x, uint32_t y, uint32_t ni) {
  auto k = make_converter(x, y, ni);
  npu_mem_model mem;
  EXPECT_GE(kernel_test::run_search(*k, mem).best, 0);
  kernel_test::place_pool(*k);
  EXPECT_EQ(k->initialize(true), 0);
  return k;
}

struct version_case {
  npu_version version;
  uint32_t alignment;
  // Input buffers of the 32x5, 64x3 and 64x5 tiles, output buffers of the
  // 64x5 tile: the first count that fits on 1.1, the largest on 2.0.
  uint32_t i_32x5, i_64x3, i_64x5, o_64x5;
};

class NpuKernelLayoutConvertTest : public testing::TestWithParam<version_case> {};

// 40 columns: slices of 32 (two blocks) and 64 (one), each overhanging by
// 24 columns. 5 rows: 5, 3, 2 and 1 rows per tile overhang by 0, 1, 1 and
// 0 rows; 4 would overhang by 3.
TEST_P(NpuKernelLayoutConvertTest, CandidatesCoverWholeColumnStepsAndShortRowOverhangs) {
  const version_case& c = GetParam();
  npu_hw_scope hw(c.version);
  auto k = make_converter(40, 5, 32);
  const npu_param_space& space = k->get_param_space();
  EXPECT_TRUE(k->xtiling_enabled());
  auto line = [](uint32_t xs, uint32_t ys, uint32_t i, uint32_t o) {
    return "0=" + std::to_string(xs) + " 1=" + std::to_string(ys) + " 3=32 6=" +
           std::to_string(i) + " 8=" + std::to_string(o) + "\n";
  };
  const std::string expected = line(32, 1, 8, 4) + line(32, 2, 8, 4) + line(32, 3, 8, 4) +
                               line(32, 5, c.i_32x5, 4) + line(64, 1, 8, 4) + line(64, 2, 8, 4) +
                               line(64, 3, c.i_64x3, 4) + line(64, 5, c.i_64x5, c.o_64x5);
  EXPECT_EQ(kernel_test::param_listing(space), expected);

  // The largest tile wins: 64 x 5 x 32, one tile, double-buffered.
  npu_mem_model mem;
  const kernel_test::search_result r = kernel_test::run_search(*k, mem);
  EXPECT_EQ(r.best, 7);
  EXPECT_EQ(r.perf.preference, 10240u);
  EXPECT_EQ(r.perf.cycles, 10240u);
  EXPECT_EQ(r.perf.rank, 100u);
}

TEST_P(NpuKernelLayoutConvertTest, EveryCandidateBuildsSectionsTheAssemblerTakes) {
  const version_case& c = GetParam();
  npu_hw_scope hw(c.version);
  const uint32_t layers[][3] = {{40, 5, 32}, {32, 2, 16}, {100, 7, 64}};
  for (const auto& l : layers) {
    SCOPED_TRACE(std::to_string(l[0]) + "x" + std::to_string(l[1]) + "x" + std::to_string(l[2]));
    const npu_param_space space = make_converter(l[0], l[1], l[2])->get_param_space();
    ASSERT_FALSE(space.empty());
    for (const npu_param_value_set& set : space) {
      auto k = make_converter(l[0], l[1], l[2]);
      kernel_test::apply(*k, set);
      ASSERT_EQ(k->initialize(false), 0);
      kernel_test::place_pool(*k);
      ASSERT_EQ(k->initialize(true), 0) << kernel_test::param_listing({set});
      EXPECT_EQ(kernel_test::section_names(*k),
                (std::vector<std::string>{"conv2planar_cal", "conv2planar_input_read_dma_cfg",
                                          "conv2planar_coeff_read_dma_cfg",
                                          "conv2planar_output_write_dma_cfg", "conv2planar_cpc"}));
      const section_test::assembled_chunk chunk = kernel_test::assemble_layer(*k, c.alignment);
      ASSERT_TRUE(chunk.faults.empty()) << kernel_test::param_listing({set}) << chunk.faults.front();
      ASSERT_EQ(chunk.status, 0) << kernel_test::param_listing({set});
    }
  }
}

// The 64x5 tile of the 40x5x32 layer: two 32-column steps, one depth
// block; each pixel meets the 32 matrix rows, one output plane each.
TEST_P(NpuKernelLayoutConvertTest, ProgramWalksPixelsAgainstTheMatrixRows) {
  npu_hw_scope hw(GetParam().version);
  auto k = built(40, 5, 32);
  npu_bin_obj obj;
  k->get_npu_obj(obj);
  const npu_cal_section& cal = *obj.cal;

  const npu_cal_data_source* in = cal.data_source(NPU_CAL_SOURCE_KERNEL);
  kernel_test::expect_loops(in, {{1, 10240}, {1, 10240}, {1, 10240}, {1, 10240}, {5, 2048},
                                 {2, 1024}, {1, 0}});
  EXPECT_EQ(in->mem_sel, 0u);
  EXPECT_EQ(in->iter_cnt_max, 10u);
  EXPECT_EQ(in->iter_cnt_done_sync, 10u);
  EXPECT_EQ(in->sync_buffer_count, GetParam().i_64x5);
  EXPECT_EQ(in->iter_reset_loop, 7);

  const npu_cal_data_source* matrix = cal.data_source(NPU_CAL_SOURCE_INPUT);
  kernel_test::expect_loops(matrix, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {5, 0}, {2, 0}, {32, 32}});
  EXPECT_EQ(matrix->mem_sel, 1u);
  EXPECT_FALSE(matrix->sync_en);
  EXPECT_EQ(matrix->iter_cnt_max, 0u);
  EXPECT_EQ(cal.main_source(), static_cast<int32_t>(NPU_CAL_SOURCE_INPUT));

  const npu_cal_data_source* out = cal.data_source(NPU_CAL_SOURCE_OUTPUT);
  kernel_test::expect_loops(out, {{1, 10240}, {1, 10240}, {1, 10240}, {1, 10240}, {5, 64},
                                  {2, 32}, {32, 320}});
  EXPECT_EQ(out->mem_sel, 2u);
  EXPECT_EQ(out->iter_cnt_max, 320u);
  EXPECT_EQ(out->sync_buffer_count, GetParam().o_64x5);

  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_INPUT)->kind, 1u);
  EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 0u);
  const npu_cal_data_operator& op = *cal.data_operator();
  ASSERT_EQ(op.entry_count, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(op.entry[i].kind, 5u);
    EXPECT_EQ(op.entry[i].op_a, 0u);
    EXPECT_EQ(op.entry[i].op_b, i == 0 ? 1u : 5u);
    EXPECT_TRUE(op.entry[i].op_c_intlv);
    EXPECT_EQ(op.entry[i].predicate.neg, i == 1);
    ASSERT_EQ(op.entry[i].predicate.count, 1u);
    EXPECT_EQ(op.entry[i].predicate.conditions[0].loop, 6u);
    EXPECT_EQ(op.entry[i].predicate.conditions[0].condition, 0u);
    EXPECT_EQ(op.entry[i].save_op_b, i == 0);
    EXPECT_EQ(op.entry[i].reuse_op_b, i == 1);
  }
  const npu_cal_activation_entry& e = cal.activation(NPU_CAL_DEST_OUTPUT)->entry[0];
  EXPECT_EQ(e.type, 4u);
  EXPECT_EQ(e.predicate.count, 0u);
  EXPECT_EQ(e.valid_count, 32u);
  EXPECT_EQ(e.scale, 1u);
  EXPECT_EQ(e.rnd2_val, 3u);
  EXPECT_EQ(cal.data_store(NPU_CAL_DEST_OUTPUT)->kind, 4u);
  EXPECT_EQ(cal.data_store(NPU_CAL_DEST_OUTPUT)->op_imm, 1u);
}

// Tile strides wrap around the item's TCM on both versions: a 32768-byte
// input tile steps by 0 in TCM 0.
TEST_P(NpuKernelLayoutConvertTest, TileStridesWrapAroundTheirTcm) {
  npu_hw_scope hw(GetParam().version);
  auto k = make_converter(128, 16, 64);
  k->set_param(NPU_PARAM_XOUT_SLICE, 64);
  k->set_param(NPU_PARAM_YOUT_SLICE, 16);
  k->set_param(NPU_PARAM_NI_SLICE, 32);
  ASSERT_EQ(k->initialize(false), 0);
  // Without buffer keys the counts are the most that fit: one each.
  EXPECT_EQ(k->get_tiling().data[NPU_DATA_INPUT].sync_buf_count, 1u);
  EXPECT_EQ(k->get_tiling().data[NPU_DATA_OUTPUT].sync_buf_count, 1u);
  kernel_test::place_pool(*k);
  ASSERT_EQ(k->initialize(true), 0);
  npu_bin_obj obj;
  k->get_npu_obj(obj);
  kernel_test::expect_loops(obj.cal->data_source(NPU_CAL_SOURCE_KERNEL),
                            {{2, 0}, {1, 0}, {2, 0}, {1, 32768}, {16, 2048}, {2, 1024},
                             {1, 0}});
  npu_mem_model mem;
  EXPECT_EQ(k->get_perf(mem).rank, 200u) << "single-buffered";
}

INSTANTIATE_TEST_SUITE_P(BothVersions, NpuKernelLayoutConvertTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 16, 4, 4, 2, 2},
                                         version_case{NPU_VERSION_2_0, 32, 6, 5, 3, 3}));

TEST(NpuKernelLayoutConvertTest, SixteenChannelsMoveAsOneSixteenChannelBlock) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = built(32, 2, 16);
  EXPECT_EQ(k->get_tiling().ni_group, 16u);
  npu_bin_obj obj;
  k->get_npu_obj(obj);
  std::ostringstream dma;
  ASSERT_EQ(obj.dma[NPU_DATA_OUTPUT]->generate(dma), 0);
  // 16 channel planes per block; a client block of 32 columns x 2 rows x
  // 16 channels, 1024 bytes in 16-byte words.
  EXPECT_NE(dma.str().find("DIM2_LAST_BLK_SIZE = 0xf, DIM2_BLK_SIZE = 0xf;"), std::string::npos)
      << dma.str();
  EXPECT_NE(dma.str().find("WRCLT_LAST_BLK_SIZE = 0x3f, WRCLT_BLK_SIZE_DWORD = 0x3f;"),
            std::string::npos)
      << dma.str();
  EXPECT_EQ(obj.cal->data_source(NPU_CAL_SOURCE_OUTPUT)->loop[6].cnt_max, 16u);
}

TEST(NpuKernelLayoutConvertTest, LayoutsPadToWholeStepsAndTiles) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = make_converter(40, 5, 40);
  k->set_param(NPU_PARAM_XOUT_SLICE, 32);
  k->set_param(NPU_PARAM_YOUT_SLICE, 2);
  k->set_param(NPU_PARAM_NI_SLICE, 32);
  ASSERT_EQ(k->initialize(false), 0);
  // 24 padding columns of 64 channel bytes in front of the input.
  EXPECT_EQ(k->get_extra_size(), 24u * 64u);
  npu_data_layout_descriptor in, out, coeff;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_INPUT, in), 0);
  EXPECT_EQ(in.header_size, 1536u);
  ASSERT_EQ(in.dim_count, 4);
  EXPECT_EQ(in.dims[2].size, 2u);
  ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, out), 0);
  ASSERT_EQ(out.dim_count, 3);
  EXPECT_EQ(out.dims[0].dim, static_cast<uint32_t>(NPU_DIM_X));
  EXPECT_EQ(out.dims[0].pad_after, 24u);
  EXPECT_EQ(out.dims[1].pad_after, 1u) << "5 rows in tiles of 2";
  EXPECT_EQ(out.dims[2].size, 64u);
  ASSERT_EQ(k->get_data_layout(NPU_DATA_COEFF, coeff), 0);
  ASSERT_EQ(coeff.dim_count, 1);
  EXPECT_EQ(coeff.dims[0].size, 1024u);

  int bits = 0;
  float scale = 0.0f;
  EXPECT_EQ(k->accumulator_info(bits, scale), 0);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(scale, 0.125f);
}

TEST(NpuKernelLayoutConvertTest, RefusesWhatItCannotConvert) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto with_keys = [](npu_kernel& k) {
    k.set_param(NPU_PARAM_XOUT_SLICE, 32);
    k.set_param(NPU_PARAM_YOUT_SLICE, 1);
    k.set_param(NPU_PARAM_NI_SLICE, 32);
  };
  npu_kernel_layout_convert no_input("c", NPU_OP_UNKNOWN);
  no_input.config_data(NPU_DATA_COEFF, tensor(32, 32, 1, 1, NPU_QUANT_TF8, 0, 1.0));
  with_keys(no_input);
  EXPECT_EQ(no_input.initialize(false), -4);

  npu_kernel_layout_convert no_matrix("c", NPU_OP_UNKNOWN);
  no_matrix.config_data(NPU_DATA_INPUT, tensor(32, 1, 32, 1, NPU_QUANT_TF8, 0, 1.0));
  with_keys(no_matrix);
  EXPECT_EQ(no_matrix.initialize(false), -4);

  auto wide = make_converter(32, 1, 32);
  wide->config_data(NPU_DATA_INPUT, tensor(32, 1, 32, 1, NPU_QUANT_TF16, 0, 1.0));
  with_keys(*wide);
  EXPECT_EQ(wide->initialize(false), -1);

  auto no_slice = make_converter(32, 1, 32);
  with_keys(*no_slice);
  no_slice->set_param(NPU_PARAM_XOUT_SLICE, 0);
  EXPECT_EQ(no_slice->initialize(false), -4);

  auto unknown_activation = make_converter(32, 1, 32);
  npu_activation_descriptor act;
  act.type = 4;
  unknown_activation->configure_activation_data(act);
  with_keys(*unknown_activation);
  ASSERT_EQ(unknown_activation->initialize(false), 0);
  kernel_test::place_pool(*unknown_activation);
  EXPECT_EQ(unknown_activation->initialize(true), -4);
  EXPECT_FALSE(unknown_activation->is_initialized());
}

}  // namespace
