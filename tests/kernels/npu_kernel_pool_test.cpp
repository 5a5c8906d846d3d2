#include "kernels/npu_kernel_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/kernel_layer_assembly.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/kernel_test_checks.h"
#include "kernels/pool_layer_fixture.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::pool_layer;

// One candidate line in the search's key order.
struct row {
  uint32_t xs, ys, i_buf, k_buf, o_buf, macs, yin_block, ycheck, yout, yout_ddr, pad_top,
      pad_bottom;
};

std::string listing(const std::vector<row>& rows) {
  std::ostringstream os;
  for (const row& r : rows) {
    os << "0=" << r.xs << " 1=" << r.ys << " 3=32 6=" << r.i_buf << " 7=" << r.k_buf
       << " 8=" << r.o_buf << " 9=" << r.macs << " 10=" << r.yin_block << " 11=" << r.ycheck
       << " 12=" << r.yout << " 13=" << r.yout_ddr << " 14=" << r.pad_top
       << " 15=" << r.pad_bottom << "\n";
  }
  return os.str();
}

// The four operations' example layers.
// PReLU: a 1x1 max pool over a 4x2 map with per-channel slopes.
const pool_layer kPrelu{NPU_OP_MAX_POOL, 4, 2, 32, 4, 2, 1, 1, 1, 0, false, true};
// Nearest-neighbour upsampling 4x4 to 8x8 through a 1x1 weight window.
const pool_layer kScaling{NPU_OP_SCALING, 4, 4, 32, 8, 8, 1, 1, 1, 0};
// A 3x3 depthwise convolution with padding 1 and a bias.
const pool_layer kDepthwise{NPU_OP_DEPTHWISE, 4, 4, 32, 4, 4, 3, 3, 1, 1, true};
// A 2x2 average pool at stride 2 over 64 channels.
const pool_layer kAverage{NPU_OP_AVERAGE_POOL, 4, 4, 64, 2, 2, 2, 2, 2, 0};

struct version_case {
  npu_version version;
  uint32_t bufs;  // the most input and output buffers a small tile gets
  uint32_t alignment;
};

class NpuKernelPoolSearchTest : public testing::TestWithParam<version_case> {};

struct search_case {
  const char* name;
  pool_layer layer;
  std::vector<row> rows;
  int best;
  npu_perf_data perf;  // preference, cycles, rank
};

// The candidate lists as the search derives them. Every layer fits its
// tiles many times over, so the buffer counts are the version's largest
// (8 on 1.1, 16 on 2.0) except where the depthwise bias forces whole
// rounds of output buffers.
std::vector<search_case> search_cases(uint32_t b) {
  std::vector<search_case> cases;
  // Rows: the 2-row tile is the whole map in one band; a 1-row tile needs
  // two bands and still walks both output rows.
  cases.push_back({"prelu",
                   kPrelu,
                   {{4, 2, b, 1, b, 32, 1, 2, 2, 2, 0, 0},
                    {4, 1, b, 1, b, 32, 2, 1, 2, 2, 0, 0},
                    {2, 2, b, 1, b, 32, 1, 2, 2, 2, 0, 0},
                    {2, 1, b, 1, b, 32, 2, 1, 2, 2, 0, 0},
                    {1, 2, b, 1, b, 32, 1, 2, 2, 2, 0, 0},
                    {1, 1, b, 1, b, 32, 2, 1, 2, 2, 0, 0}},
                   0,
                   // 4 x 32 x 2; 256 input and 256 output bytes.
                   {256, 512, 100}});
  // Rates 2 and 2: only even slices. A 6-row slice takes two 3-row bands
  // with two rows of bottom padding and walks 12 output rows.
  std::vector<row> scaling;
  for (uint32_t xs : {8u, 4u, 2u}) {
    scaling.push_back({xs, 8, b, 1, b, 32, 1, 4, 8, 8, 0, 0});
    scaling.push_back({xs, 6, b, 1, b, 32, 2, 3, 12, 12, 0, 2});
    scaling.push_back({xs, 4, b, 1, b, 32, 2, 2, 8, 8, 0, 0});
    scaling.push_back({xs, 2, b, 1, b, 32, 4, 1, 8, 8, 0, 0});
  }
  // 8 x 32 x 8; 512 input bytes, 32 weight bytes, 2048 output bytes.
  cases.push_back({"scaling", kScaling, scaling, 0, {2048, 2592, 100}});
  // With a bias every output round holds whole tiles: the 4-row slices
  // are 1, 2 and 4 tiles, the 3-row slices (one output row per band) 4, 8
  // and 16. The strict pass that follows finds the same six again.
  std::vector<row> depthwise = {{4, 4, b, 8, 1, 32, 1, 4, 4, 4, 1, 1},
                                {4, 3, b, 8, 4, 32, 2, 1, 4, 4, 1, 1},
                                {2, 4, b, 8, 2, 32, 1, 4, 4, 4, 1, 1},
                                {2, 3, b, 8, 8, 32, 2, 1, 4, 4, 1, 1},
                                {1, 4, b, 8, 4, 32, 1, 4, 4, 4, 1, 1},
                                {1, 3, b, 8, b, 32, 2, 1, 4, 4, 1, 1}};
  depthwise.insert(depthwise.end(), depthwise.begin(), depthwise.end());
  // The whole map has a single output buffer (rank 400); of the rest the
  // 2x4 slice has the highest preference, 2 x 32 x 4. Two tiles of 4 x 6
  // input pixels, 288 weight bytes and 2 x 4 x 2 x 32 output bytes.
  cases.push_back({"depthwise", kDepthwise, depthwise, 2, {256, 1536 + 288 + 512, 100}});
  // Two channel blocks; 2 x 32 x 2, 1024 input and 256 output bytes.
  cases.push_back({"average",
                   kAverage,
                   {{2, 2, b, 1, b, 32, 1, 2, 2, 2, 0, 0},
                    {2, 1, b, 1, b, 32, 2, 1, 2, 2, 0, 0},
                    {1, 2, b, 1, b, 32, 1, 2, 2, 2, 0, 0},
                    {1, 1, b, 1, b, 32, 2, 1, 2, 2, 0, 0}},
                   0,
                   {128, 1280, 100}});
  return cases;
}

TEST_P(NpuKernelPoolSearchTest, FourOperationsOfferTheirTilesAndPickTheBest) {
  npu_hw_scope hw(GetParam().version);
  for (const search_case& c : search_cases(GetParam().bufs)) {
    SCOPED_TRACE(c.name);
    auto k = kernel_test::make_pool(c.layer);
    npu_mem_model mem;
    const kernel_test::search_result r = kernel_test::run_search(*k, mem);
    EXPECT_EQ(kernel_test::param_listing(k->get_param_space()), listing(c.rows));
    EXPECT_EQ(r.viable, c.rows.size());
    EXPECT_EQ(r.best, c.best);
    EXPECT_EQ(r.perf.preference, c.perf.preference);
    EXPECT_EQ(r.perf.cycles, c.perf.cycles);
    EXPECT_EQ(r.perf.rank, c.perf.rank);
    EXPECT_EQ(r.final_status, 0);
  }
}

// Every candidate of the example layers and of a few more builds sections
// whose fields fit and which the assembler takes.
TEST_P(NpuKernelPoolSearchTest, EveryViableCandidateBuilds) {
  npu_hw_scope hw(GetParam().version);
  const pool_layer layers[] = {
      kPrelu,
      kScaling,
      kDepthwise,
      kAverage,
      {NPU_OP_MAX_POOL, 13, 13, 64, 6, 6, 3, 3, 2, 0},
      {NPU_OP_MAX_POOL, 8, 8, 32, 8, 8, 1, 1, 1, 0, false, false, NPU_QUANT_TF16},
      {NPU_OP_DEPTHWISE, 9, 9, 48, 9, 9, 3, 3, 1, 1},
      {NPU_OP_SCALING, 3, 3, 32, 6, 6, 2, 2, 1, 0},
      {NPU_OP_SCALING, 1, 1, 32, 4, 4, 1, 1, 1, 0},
      {NPU_OP_SCALING, 6, 6, 32, 6, 6, 3, 3, 1, 1, false, false, NPU_QUANT_TF8, true},
  };
  for (const pool_layer& layer : layers) {
    auto search = kernel_test::make_pool(layer);
    SCOPED_TRACE(std::to_string(layer.op) + " " + std::to_string(layer.in_x) + "x" +
                 std::to_string(layer.in_y) + "x" + std::to_string(layer.ni));
    const npu_param_space space = search->get_param_space();
    ASSERT_FALSE(space.empty());
    uint32_t built = 0;
    for (const npu_param_value_set& set : space) {
      auto k = kernel_test::make_pool(layer);
      kernel_test::apply(*k, set);
      if (k->initialize(false) != 0) continue;
      kernel_test::place_pool(*k);
      ASSERT_EQ(k->initialize(true), 0) << kernel_test::param_listing({set});
      const section_test::assembled_chunk chunk =
          kernel_test::assemble_layer(*k, GetParam().alignment);
      ASSERT_TRUE(chunk.faults.empty()) << kernel_test::param_listing({set}) << chunk.faults.front();
      ASSERT_EQ(chunk.status, 0) << kernel_test::param_listing({set});
      ++built;
    }
    EXPECT_GT(built, 0u);
  }
}

// Search and derivation edge cases on hardware 1.1.

std::string captured_search(npu_kernel_pool& k, size_t& candidates) {
  testing::internal::CaptureStdout();
  candidates = k.get_param_space().size();
  return testing::internal::GetCapturedStdout();
}

TEST(NpuKernelPoolTest, SixteenBitInputTakesSixteenMacsEverywhere) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  pool_layer l = kScaling;
  auto k8 = kernel_test::make_pool(l);
  EXPECT_EQ(kernel_test::values_of(k8->get_param_space(), NPU_PARAM_NUM_MACS),
            (std::set<uint32_t>{32}));
  l.quant = NPU_QUANT_TF16;
  auto k16 = kernel_test::make_pool(l);
  EXPECT_EQ(kernel_test::values_of(k16->get_param_space(), NPU_PARAM_NUM_MACS),
            (std::set<uint32_t>{16}));
}

// A 1x16 window over a single input row pads 15 rows below it, the most
// the DMA can add; a 1x17 window would need 16.
TEST(NpuKernelPoolTest, BottomPaddingOfSixteenRejectsTheTile) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto fits = kernel_test::make_pool({NPU_OP_MAX_POOL, 2, 1, 32, 2, 1, 1, 16, 1, 0});
  const npu_param_space& space = fits->get_param_space();
  EXPECT_EQ(space.size(), 2u);
  EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_KERNEL_1), (std::set<uint32_t>{15}));

  auto past = kernel_test::make_pool({NPU_OP_MAX_POOL, 2, 1, 32, 2, 1, 1, 17, 1, 0});
  size_t candidates = 1;
  const std::string log = captured_search(*past, candidates);
  EXPECT_EQ(candidates, 0u);
  EXPECT_NE(log.find("pool1 cannot find tiling, input: 2 x 1 x 32, padding: 0, 0, stride: 1, 1, "
                     "output: 2 x 1"),
            std::string::npos)
      << log;
}

// With slopes the input is 16-bit in TCM: a whole 32x32 tile is exactly the
// 65536 bytes of its TCM and may take a single buffer. Of a 32x64 map a
// 32x32 tile also needs one buffer, but two bands of it would stall each
// other: refused, as is every other single-buffer tile there.
TEST(NpuKernelPoolTest, ASingleInputBufferOnlyForTheWholeInput) {
  for (npu_version v : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    SCOPED_TRACE(v);
    npu_hw_scope hw(v);
    auto whole = kernel_test::make_pool({NPU_OP_MAX_POOL, 32, 32, 32, 32, 32, 1, 1, 1, 0, false, true});
    const npu_param_space& one = whole->get_param_space();
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(kernel_test::param_listing({one.front()}),
              "0=32 1=32 3=32 6=1 7=1 8=1 9=32 10=1 11=32 12=32 13=32 14=0 15=0\n");

    auto banded = kernel_test::make_pool({NPU_OP_MAX_POOL, 32, 64, 32, 32, 64, 1, 1, 1, 0, false, true});
    const npu_param_space& space = banded->get_param_space();
    ASSERT_FALSE(space.empty());
    EXPECT_EQ(kernel_test::values_of(space, NPU_PARAM_I_BUF).count(1), 0u);
    EXPECT_EQ(kernel_test::param_listing({space.front()}),
              "0=32 1=16 3=32 6=2 7=1 8=2 9=32 10=4 11=16 12=64 13=64 14=0 15=0\n");
  }
}

// Faults of the layer itself leave the search without candidates and fail
// every derivation.
TEST(NpuKernelPoolTest, LayersTheKernelCannotRunHaveNoCandidates) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct layer_case {
    const char* name;
    uint32_t layout_blocks;  // 32-channel blocks the stored input holds; 0: no layout
    uint32_t activation;
    int status;
    const char* message;
  };
  const layer_case cases[] = {
      // 40 channels are read as two blocks of 32.
      {"layout holds one block of two", 1, NPU_ACTIVATION_RELU, -5,
       "Error: ni exceeds the range, ni = 64, ni_from_layout = 32\n"},
      {"layout holds both blocks", 2, NPU_ACTIVATION_RELU, 0, nullptr},
      {"cubic approximation", 0, NPU_ACTIVATION_CUBIC, -4,
       "Error: pool1 cannot apply activation type 3\n"},
      {"unknown activation", 0, 4, -4, "Error: pool1 cannot apply activation type 4\n"},
      {"clamp", 0, NPU_ACTIVATION_NONE, 0, nullptr},
  };
  for (const layer_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = kernel_test::make_pool({NPU_OP_MAX_POOL, 4, 4, 40, 4, 4, 1, 1, 1, 0});
    if (c.layout_blocks != 0) {
      npu_data_layout_descriptor l;
      l.dim_count = 4;
      l.dims[0] = {NPU_DIM_NI, 32, 0, 0};
      l.dims[1] = {NPU_DIM_X, 4, 0, 0};
      l.dims[2] = {NPU_DIM_NI, c.layout_blocks, 0, 0};
      l.dims[3] = {NPU_DIM_Y, 4, 0, 0};
      ASSERT_EQ(k->config_data_layout(NPU_DATA_INPUT, l), 0);
    }
    npu_activation_descriptor act;
    act.type = c.activation;
    k->configure_activation_data(act);
    size_t candidates = 0;
    const std::string log = captured_search(*k, candidates);
    if (c.status != 0) {
      EXPECT_EQ(candidates, 0u);
      EXPECT_EQ(log.find(c.message), 0u) << log;
      // A tuning-table row is refused the same way.
      kernel_test::apply(*k, {});
      k->set_param(NPU_PARAM_XOUT_SLICE, 4);
      testing::internal::CaptureStdout();
      EXPECT_EQ(k->initialize(false), c.status);
      testing::internal::GetCapturedStdout();
    } else {
      EXPECT_GT(candidates, 0u);
      EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
  }
}

TEST(NpuKernelPoolTest, ScalingToAnEmptyOutputKeepsRateOne) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_pool({NPU_OP_SCALING, 4, 4, 32, 0, 8, 1, 1, 1, 0});
  size_t candidates = 1;
  const std::string log = captured_search(*k, candidates);
  EXPECT_EQ(candidates, 0u);
  EXPECT_EQ(log.find("Error! upsample rate is 0 0 2\n"), 0u) << log;
  EXPECT_NE(log.find("pool1 cannot find tiling"), std::string::npos) << log;
}

// An average-mode layer that no pass can tile (a 17-row window over one
// input row) ends its search after the second pass.
TEST(NpuKernelPoolTest, AverageModeSearchEndsAfterItsSecondPass) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_pool({NPU_OP_SCALING, 2, 1, 32, 2, 1, 1, 17, 1, 0, false, false,
                                   NPU_QUANT_TF8, true});
  size_t candidates = 1;
  captured_search(*k, candidates);
  EXPECT_EQ(candidates, 0u);
  EXPECT_EQ(k->get_loop_order(), 5);
}

TEST(NpuKernelPoolTest, TileStartingInsideThePaddingOrWithoutAKeyIsRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_pool({NPU_OP_DEPTHWISE, 8, 8, 32, 8, 8, 5, 5, 1, 2});
  const npu_param_space space = k->get_param_space();
  ASSERT_FALSE(space.empty());
  kernel_test::apply(*k, space.front());
  struct key_case {
    uint32_t key, value;
    int status;
  };
  // A column slice of 2 at stride 1 just covers the 2 padding columns.
  const key_case cases[] = {
      {NPU_PARAM_XOUT_SLICE, 2, 0},
      {NPU_PARAM_XOUT_SLICE, 1, -4},
      {NPU_PARAM_O_BUF, 0, -4},
      {NPU_PARAM_YCHECK, npu_param_unset, -4},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + "=" + std::to_string(c.value));
    kernel_test::apply(*k, space.front());
    k->set_param(c.key, c.value);
    EXPECT_EQ(k->initialize(false), c.status);
  }
}

TEST(NpuKernelPoolTest, AccumulatorWidthAndScaleByOperation) {
  struct acc_case {
    const char* name;
    npu_op_type op;
    npu_quantization_type in, w;
    bool coeff;
    int status, bits;
    float scale;
  };
  const acc_case cases[] = {
      {"max pool", NPU_OP_MAX_POOL, NPU_QUANT_TF8, NPU_QUANT_TF8, false, 0, 16, 0.5f},
      {"prelu", NPU_OP_MAX_POOL, NPU_QUANT_TF8, NPU_QUANT_TF8, true, 0, 32, 0.5f},
      {"16-bit max pool", NPU_OP_MAX_POOL, NPU_QUANT_TF16, NPU_QUANT_TF8, false, 0, 32, 0.5f},
      {"scaling", NPU_OP_SCALING, NPU_QUANT_TF8, NPU_QUANT_TF8, false, 0, 16, 0.125f},
      {"16-bit scaling", NPU_OP_SCALING, NPU_QUANT_TF16, NPU_QUANT_TF8, false, 0, 32, 0.125f},
      {"depthwise", NPU_OP_DEPTHWISE, NPU_QUANT_TF8, NPU_QUANT_TF8, false, 0, 32, 0.125f},
      {"average", NPU_OP_AVERAGE_POOL, NPU_QUANT_TF8, NPU_QUANT_TF16, false, 0, 32, 0.125f},
      {"fixed-point input", NPU_OP_MAX_POOL, NPU_QUANT_QMN8, NPU_QUANT_TF8, false, -1, 0, 0.0f},
      {"fixed-point weights", NPU_OP_DEPTHWISE, NPU_QUANT_TF8, NPU_QUANT_QMN8, false, -1, 0, 0.0f},
      {"convolution", NPU_OP_CONVOLUTION, NPU_QUANT_TF8, NPU_QUANT_TF8, false, -1, 0, 0.0f},
  };
  for (const acc_case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_kernel_pool k("p", c.op);
    k.config_data(NPU_DATA_INPUT, kernel_test::tensor(4, 4, 32, 1, c.in, 0, 0.5));
    k.config_data(NPU_DATA_WEIGHT, kernel_test::tensor(3, 3, 1, 32, c.w, 0, 0.25));
    if (c.coeff) {
      k.config_data(NPU_DATA_COEFF, kernel_test::tensor(1, 1, 32, 1, NPU_QUANT_TF16, 0, 1.0));
    }
    int bits = 0;
    float scale = 0.0f;
    EXPECT_EQ(k.accumulator_info(bits, scale), c.status);
    if (c.status == 0) {
      EXPECT_EQ(bits, c.bits);
      EXPECT_EQ(scale, c.scale);
    }
  }
}

TEST(NpuKernelPoolTest, PaddingReachLayerKeyAndLoopOrder) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_pool(kDepthwise);
  npu_mem_model mem;
  ASSERT_EQ(kernel_test::run_search(*k, mem).best, 2);
  // Tile 2x4 in two column blocks: reads reach one column and one row past
  // the input and its near padding.
  EXPECT_EQ(k->get_pad_bottom(NPU_DATA_INPUT, true), 1u);
  EXPECT_EQ(k->get_pad_bottom(NPU_DATA_INPUT, false), 1u);
  EXPECT_EQ(k->get_pad_bottom(NPU_DATA_WEIGHT, true), 0u);

  // The window as input 1 and output 32 channels, the other way round for
  // a depthwise layer.
  npu_op_info info;
  ASSERT_EQ(k->get_op_info(info), 0);
  EXPECT_EQ(info.kernel[2], 32u);
  EXPECT_EQ(info.kernel[3], 1u);
  auto max_pool = kernel_test::make_pool(kPrelu);
  ASSERT_EQ(max_pool->get_op_info(info), 0);
  EXPECT_EQ(info.kernel[2], 1u);
  EXPECT_EQ(info.kernel[3], 32u);

  EXPECT_EQ(max_pool->get_loop_order(), -1);
  auto scaling = kernel_test::make_pool(kScaling);
  EXPECT_EQ(scaling->get_loop_order(), 6);
  scaling->set_avg_mode(true);
  EXPECT_EQ(scaling->get_loop_order(), 5);

  EXPECT_EQ(npu_kernel_pool::calcOutputSize(5, 2, 0), 1);
  EXPECT_EQ(npu_kernel_pool::calcOutputSize(2, 5, -1), 4);
  EXPECT_EQ(npu_kernel_pool::calcOutputSize(7, 1, 2), 4);
}

// The layer's listing: the comment block with the tuning row, then the
// CAL program, the DMA images and the CPC program; named after the layer.
TEST(NpuKernelPoolTest, LayerListsItsCommentAndSections) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  auto k = kernel_test::make_pool(kPrelu, "prelu1");
  npu_mem_model mem;
  ASSERT_EQ(kernel_test::run_search(*k, mem).best, 0);
  kernel_test::place_pool(*k);
  ASSERT_EQ(k->initialize(true), 0);
  EXPECT_EQ(kernel_test::section_names(*k),
            (std::vector<std::string>{"prelu1_cal", "prelu1_input_read_dma_cfg",
                                      "prelu1_coeff_read_dma_cfg", "prelu1_output_write_dma_cfg",
                                      "prelu1_cpc"}));
  std::ostringstream acs;
  ASSERT_EQ(k->generate_acs(acs), 0);
  const std::string expected =
      "//layer name: prelu1\n"
      "//MAX_POOL\n"
      "//params:  xout_slice = 4 yout_slice = 2 no_slice = 32 ni_slice = 32 kx_slice = 1 "
      "ky_slice = 1 i_buf = 8 k_buf = 1 o_buf = 8 num_macs = 32 yin_block = 1 ycheck = 2 "
      "yout = 2 yout_ddr = 2\n"
      "//quantization:  i offset = -128 k offset = -3 o offset = -7 activation = 2 m = 1234 "
      "p = 17 k = 9\n"
      "//{{(npu_op_type)1,{4,2,32},{4,2,32},{1,1,1,32},{1,1},{0,0},219},-1,"
      "{4,2,32,32,1,1,8,1,8,32,1,2,2,2,0,0,-1}}\n";
  EXPECT_EQ(acs.str().substr(0, expected.size()), expected);

  // The kernel's own layouts: 32-channel blocks innermost; one slope per
  // channel.
  npu_data_layout_descriptor coeff;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_COEFF, coeff), 0);
  ASSERT_EQ(coeff.dim_count, 1);
  EXPECT_EQ(coeff.dims[0].dim, static_cast<uint32_t>(NPU_DIM_NO));
  EXPECT_EQ(coeff.dims[0].size, 32u);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, NpuKernelPoolSearchTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 8, 16},
                                         version_case{NPU_VERSION_2_0, 16, 32}));

}  // namespace
