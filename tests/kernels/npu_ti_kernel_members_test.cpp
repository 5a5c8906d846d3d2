// What the pooling, depthwise and resize members change of the family.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernels/kernel_search_driver.h"
#include "kernels/npu_mem_model.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "kernels/ti_layer_fixture.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using kernel_test::make_ti;
using kernel_test::ti_layer;

// Runs the selection and the code generation of one layer.
void build(npu_ti_kernel& k) {
  npu_mem_model mem_model;
  const kernel_test::search_result r = kernel_test::run_search(k, mem_model);
  ASSERT_GE(r.best, 0);
  ASSERT_EQ(r.final_status, 0);
  kernel_test::place(k, 0);
  ASSERT_EQ(k.initialize(true), 0);
}

const npu_cal_section& cal_of(npu_kernel& k) {
  npu_bin_obj obj;
  k.get_npu_obj(obj);
  return *obj.cal;
}

std::vector<uint32_t> operator_kinds(npu_kernel& k) {
  const npu_cal_data_operator* op = cal_of(k).data_operator();
  return {op->entry[0].kind, op->entry[1].kind};
}

TEST(NpuTiKernelPoolTest, AveragePoolAccumulatesAWeightPattern) {
  auto k = make_ti<npu_ti_kernel_avg_pool>(ti_layer{12, 12, 32, 10, 10, 3, 3}, "p1",
                                           NPU_OP_AVERAGE_POOL);
  uint8_t weights[32];
  EXPECT_EQ(k->customize_weights(weights), -4);  // before any selection
  build(*k);
  EXPECT_EQ(operator_kinds(*k), (std::vector<uint32_t>{5, 6}));  // mar, miar
  EXPECT_EQ(cal_of(*k).data_loader(NPU_CAL_SOURCE_KERNEL)->kind, 1u);
  npu_data_layout_descriptor w;
  ASSERT_EQ(k->get_data_layout(NPU_DATA_WEIGHT, w), 0);
  ASSERT_EQ(w.dim_count, 1);
  EXPECT_EQ(w.dims[0].dim, static_cast<uint32_t>(NPU_DIM_X));
  EXPECT_EQ(w.dims[0].size, 32u);
  std::memset(weights, 0xAB, sizeof weights);
  ASSERT_EQ(k->customize_weights(weights), 0);
  EXPECT_EQ(weights[0], 1);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(weights[i], 0) << i;
}

TEST(NpuTiKernelPoolTest, MaximumPoolKeepsARunningMaximum) {
  for (npu_version v : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(v);
    auto k = make_ti<npu_ti_kernel_max_pool>(ti_layer{12, 12, 32, 6, 6, 2, 2, 2}, "p1");
    for (const npu_param_value_set& set : k->get_param_space()) {
      for (const npu_param_value& p : set) {
        if (p.key == NPU_PARAM_K_BUF) {
          EXPECT_EQ(p.value, 8u) << v;  // no weight tile
        }
      }
    }
    build(*k);
    EXPECT_EQ(operator_kinds(*k), (std::vector<uint32_t>{1, 0}));  // maxl, maxi
    EXPECT_EQ(cal_of(*k).data_loader(NPU_CAL_SOURCE_INPUT)->kind, 1u);
    EXPECT_EQ(cal_of(*k).data_loader(NPU_CAL_SOURCE_KERNEL), nullptr);
    int bits = 0;
    float scale = 0;
    ASSERT_EQ(k->accumulator_info(bits, scale), 0);
    EXPECT_EQ(bits, 16);
    EXPECT_FLOAT_EQ(scale, 0.5f);
  }
  auto wide = make_ti<npu_ti_kernel_max_pool>(
      ti_layer{12, 12, 32, 6, 6, 2, 2, 2, 0, NPU_QUANT_TF16}, "p1");
  build(*wide);
  EXPECT_EQ(wide->layer_params().num_macs, 16u);
  EXPECT_EQ(wide->layer_params().ni_lanes, 16u);
  EXPECT_EQ(wide->tiled_params().ni_in_slice, 2u);
  // The pattern is inherited: one value per lane.
  uint8_t weights[16];
  ASSERT_EQ(wide->customize_weights(weights), 0);
  EXPECT_EQ(weights[0], 1);
  EXPECT_EQ(weights[15], 0);

  npu_ti_kernel_max_pool alone("p2");
  int bits = 0;
  float scale = 0;
  EXPECT_EQ(alone.accumulator_info(bits, scale), -5);
}

struct dw_case {
  const char* name;
  npu_version version;
  npu_quantization_type quant;
  bool mac16;
  std::vector<uint32_t> kinds;
  uint32_t weight_loader, bias_loader;
  int32_t factor;  // biases scaled by
  uint32_t shift;
};

TEST(NpuTiKernelDepthwiseTest, ModeDecidesKindsShiftAndBiasScaling) {
  const dw_case cases[] = {
      {"MAC16", NPU_VERSION_2_0, NPU_QUANT_TF8, true, {7, 3}, 9, 12, 1, 0},
      {"8-bit on 1.1", NPU_VERSION_1_1, NPU_QUANT_TF8, false, {9, 6}, 4, 6, 32, 5},
      {"16-bit on 1.1", NPU_VERSION_1_1, NPU_QUANT_TF16, false, {9, 6}, 5, 6, 16, 4},
  };
  for (const dw_case& c : cases) {
    npu_hw_scope hw(c.version);
    auto k = make_ti<npu_ti_kernel_depthwise_conv>(
        ti_layer{10, 10, 32, 10, 10, 3, 3, 1, 1, c.quant, true}, "dw1");
    build(*k);
    EXPECT_EQ(k->mac16(), c.mac16) << c.name;
    EXPECT_EQ(operator_kinds(*k), c.kinds) << c.name;
    const npu_cal_section& cal = cal_of(*k);
    EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_KERNEL)->kind, c.weight_loader) << c.name;
    EXPECT_EQ(cal.data_loader(NPU_CAL_SOURCE_BIAS)->kind, c.bias_loader) << c.name;
    EXPECT_EQ(cal.activation(NPU_CAL_DEST_OUTPUT)->entry[0].rnd1_val, 9 + c.shift) << c.name;
    int32_t biases[32];
    for (int i = 0; i < 32; ++i) biases[i] = i - 16;
    ASSERT_EQ(k->customize_biases(reinterpret_cast<uint8_t*>(biases)), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(biases[i], (i - 16) * c.factor) << c.name;
  }
}

// Scaling by 32 must stay within 32 bits; a bias that would not leaves the
// whole buffer as it came.
TEST(NpuTiKernelDepthwiseTest, BiasScalingThatOverflowsIsRefused) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct bias_case {
    int32_t bias;
    int status;
  };
  const bias_case cases[] = {
      {67108863, 0},    // 2^26 - 1: times 32 is 2^31 - 32
      {67108864, -4},   // 2^26: times 32 is 2^31
      {-67108864, 0},   // times 32 is -2^31
      {-67108865, -4},
  };
  auto k = make_ti<npu_ti_kernel_depthwise_conv>(
      ti_layer{10, 10, 32, 10, 10, 3, 3, 1, 1, NPU_QUANT_TF8, true}, "dw1");
  build(*k);
  for (const bias_case& c : cases) {
    int32_t biases[32] = {};
    biases[1] = 3;
    biases[31] = c.bias;
    EXPECT_EQ(k->customize_biases(reinterpret_cast<uint8_t*>(biases)), c.status) << c.bias;
    EXPECT_EQ(biases[1], c.status == 0 ? 96 : 3) << c.bias;
  }
}

// The refusal is the candidate's: a tiling outside MAC16 mode whose scaled
// bias codes would leave 32 bits is no candidate, so the search keeps a
// MAC16 tiling where one exists (hardware 2.0, stride 1) and finds none
// elsewhere. 16-bit data scales by 16, 8-bit by 32; each bound exactly
// fits or is one code past.
TEST(NpuTiKernelDepthwiseTest, AScaledBiasThatLeaves32BitsRefusesTheTilingsThatScale) {
  struct codes_case {
    const char* name;
    npu_version version;
    npu_quantization_type quant;
    uint32_t stride;
    int32_t lowest, highest;
    bool found;  // a tiling remains
    bool mac16;  // and it is a MAC16 one
  };
  const codes_case cases[] = {
      {"16-bit, highest fits", NPU_VERSION_1_1, NPU_QUANT_TF16, 1, 0, 134217727, true, false},
      {"16-bit, highest one past", NPU_VERSION_1_1, NPU_QUANT_TF16, 1, 0, 134217728, false, false},
      {"16-bit, lowest fits", NPU_VERSION_1_1, NPU_QUANT_TF16, 1, -134217728, 0, true, false},
      {"16-bit, lowest one past", NPU_VERSION_1_1, NPU_QUANT_TF16, 1, -134217729, 0, false, false},
      {"8-bit, highest fits", NPU_VERSION_1_1, NPU_QUANT_TF8, 1, 0, 67108863, true, false},
      {"8-bit, highest one past", NPU_VERSION_1_1, NPU_QUANT_TF8, 1, 0, 67108864, false, false},
      {"16-bit on 2.0, one past: MAC16", NPU_VERSION_2_0, NPU_QUANT_TF16, 1, 0, 134217728, true, true},
      {"16-bit on 2.0, stride 2, one past", NPU_VERSION_2_0, NPU_QUANT_TF16, 2, 0, 134217728, false, false},
  };
  for (const codes_case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version);
    const uint32_t out = c.stride == 1 ? 10 : 5;
    auto k = make_ti<npu_ti_kernel_depthwise_conv>(
        ti_layer{10, 10, 32, out, out, 3, 3, c.stride, 1, c.quant, true}, "dw1");
    k->configure_bias_codes(c.lowest, c.highest);
    EXPECT_EQ(k->scaled_lanes(), c.quant == NPU_QUANT_TF16 ? 16u : 32u);
    npu_mem_model mem_model;
    const kernel_test::search_result r = kernel_test::run_search(*k, mem_model);
    EXPECT_EQ(r.final_status == 0, c.found);
    if (c.found) {
      EXPECT_EQ(k->mac16(), c.mac16);
    }
  }
}

// The data conversion scales the biases while the code generation builds
// the same kernel's sections; the scaling reads only what the selection
// fixed.
TEST(NpuTiKernelDepthwiseTest, BiasScalingRunsBesideCodeGeneration) {
  auto k = make_ti<npu_ti_kernel_depthwise_conv>(
      ti_layer{20, 20, 64, 20, 20, 3, 3, 1, 1, NPU_QUANT_TF8, true}, "dw1");
  npu_mem_model mem_model;
  ASSERT_EQ(kernel_test::run_search(*k, mem_model).final_status, 0);
  kernel_test::place(*k, 0);
  std::atomic<bool> wrong{false};
  std::thread conversion([&] {
    for (int round = 0; round < 200; ++round) {
      int32_t biases[64];
      for (int i = 0; i < 64; ++i) biases[i] = i;
      if (k->customize_biases(reinterpret_cast<uint8_t*>(biases)) != 0 || biases[63] != 63 * 32) {
        wrong = true;
      }
    }
  });
  const int status = k->initialize(true);
  conversion.join();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(wrong);
}

TEST(NpuTiKernelDepthwiseTest, DilationWidensTheWindowAndTheKey) {
  auto k = make_ti<npu_ti_kernel_depthwise_conv>(
      ti_layer{12, 12, 32, 8, 8, 3, 3, 1, 0, NPU_QUANT_TF8, true, 2}, "dw1");
  ASSERT_FALSE(k->get_param_space().empty());
  EXPECT_EQ(k->layer_params().k_ext_x, 5u);
  EXPECT_EQ(k->layer_params().k_ext_y, 5u);
  npu_op_info info;
  ASSERT_EQ(k->get_op_info(info), 0);
  EXPECT_EQ(info.quant >> 56, 2u);
  EXPECT_EQ(info.quant >> 48 & 0xFF, 2u);
  EXPECT_EQ(info.quant & 0xFFFF, (3u << 6 | 3u << 3 | 3u));
  EXPECT_EQ(info.kernel[2], 32u);  // the weight's channel counts exchanged
  EXPECT_EQ(info.kernel[3], 1u);
}

// The cubic form takes the approximation's five parameters numbered from
// zero, as every other kernel does.
TEST(NpuTiKernelDepthwiseTest, CubicActivationTakesItsParametersFromZero) {
  auto k = make_ti<npu_ti_kernel_depthwise_conv>(
      ti_layer{10, 10, 32, 10, 10, 3, 3, 1, 1, NPU_QUANT_TF8, true}, "dw1");
  const std::vector<uint8_t> lut0(32, 1);
  const std::vector<uint8_t> lut1(256, 2);
  npu_activation_descriptor act;
  act.type = NPU_ACTIVATION_CUBIC;
  act.cubic = {0x11, 0x12345, 0x22, 0x54321, 0x1FF, -9, &lut0, &lut1};
  k->configure_activation_data(act);
  build(*k);
  const npu_cal_activation_entry& e = cal_of(*k).activation(NPU_CAL_DEST_OUTPUT)->entry[0];
  EXPECT_EQ(e.type, 6u);
  EXPECT_EQ(e.rnd1_val, 0x11u);
  EXPECT_EQ(e.alpha, 0x2345);
  EXPECT_EQ(e.k_val, 0x22u);
  EXPECT_EQ(e.scale, 0x4321u);
  EXPECT_EQ(e.rnd2_val, 0xFFu);
  EXPECT_EQ(e.out_offset, -9);
  EXPECT_EQ(e.lut0, &lut0);
  EXPECT_EQ(e.lut1, &lut1);
  EXPECT_EQ(e.valid_count, k->layer_params().ni_lanes);
}

class probe_resize : public npu_ti_kernel_resize {
 public:
  probe_resize() : npu_ti_kernel_resize("rs1") {}
  using npu_ti_kernel::tiled_;
  using npu_ti_kernel_resize::check_constraint;
};

struct rate_case {
  const char* name;
  uint32_t in_x, in_y, out_x, out_y;
  uint32_t rate_x, rate_y;
  uint32_t computed_x;  // the extent the kernel computes
  bool warned;
};

// Rates round the single-precision quotient up; the output layout's sizes
// are the tensor's, so the columns and rows computed beyond it stay in its
// padding.
TEST(NpuTiKernelResizeTest, RatesExtentsAndTheOutputLayout) {
  const rate_case cases[] = {
      {"double", 10, 10, 20, 20, 2, 2, 20, false},
      {"not whole", 10, 10, 19, 19, 2, 2, 20, false},
      {"down", 10, 10, 8, 8, 1, 1, 10, false},
      {"no output", 10, 10, 0, 20, 1, 1, 10, true},
  };
  for (const rate_case& c : cases) {
    auto k = make_ti<npu_ti_kernel_resize>(ti_layer{c.in_x, c.in_y, 32, c.out_x, c.out_y, 2, 2},
                                           "rs1");
    testing::internal::CaptureStdout();
    const npu_param_space& space = k->get_param_space();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Warn! resize rate is 0") != std::string::npos, c.warned) << c.name;
    EXPECT_EQ(k->layer_params().rate_x, c.rate_x) << c.name;
    EXPECT_EQ(k->layer_params().rate_y, c.rate_y) << c.name;
    EXPECT_EQ(k->layer_params().out_x, c.computed_x) << c.name;
    if (c.out_x == 0) continue;
    ASSERT_FALSE(space.empty()) << c.name;
    kernel_test::apply(*k, space.front());
    ASSERT_EQ(k->initialize(false), 0) << c.name;
    npu_data_layout_descriptor l;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_OUTPUT, l), 0);
    EXPECT_EQ(l.dims[1].size, c.out_x) << c.name;
    EXPECT_EQ(l.dims[1].extent(), k->tiled_params().xout_blocks * k->tiled_params().xout_slice);
    EXPECT_EQ(l.dims[3].size, c.out_y) << c.name;
    EXPECT_GE(l.dims[3].extent(), k->layer_params().out_y) << c.name;
  }
}

TEST(NpuTiKernelResizeTest, RefusesAnEmptyInputAndACubicActivation) {
  testing::internal::CaptureStdout();
  auto empty = make_ti<npu_ti_kernel_resize>(ti_layer{0, 10, 32, 20, 20, 2, 2}, "rs1");
  EXPECT_TRUE(empty->get_param_space().empty());
  EXPECT_EQ(empty->initialize(false), -4);
  auto cubic = std::make_unique<npu_ti_kernel_resize>("rs2");
  kernel_test::configure(*cubic, ti_layer{10, 10, 32, 20, 20, 2, 2}, NPU_ACTIVATION_CUBIC);
  EXPECT_TRUE(cubic->get_param_space().empty());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: resize layer rs1 has an input of 0 x 10"), std::string::npos);
  EXPECT_NE(out.find("Error: resize layer rs2 cannot apply a cubic activation"),
            std::string::npos);
}

struct mode_case {
  const char* name;
  ti_layer layer;
  bool align;
  std::vector<uint32_t> weight_dims;  // sizes, innermost first
  bool single;
};

TEST(NpuTiKernelResizeTest, WeightLayoutByMode) {
  const mode_case cases[] = {
      {"phases", ti_layer{10, 10, 32, 20, 20, 2, 2}, false, {2, 2, 2, 2}, false},
      {"single pixel", ti_layer{1, 1, 32, 4, 4, 1, 1}, false, {1, 1}, true},
  };
  for (const mode_case& c : cases) {
    auto k = make_ti<npu_ti_kernel_resize>(c.layer, "rs1");
    k->configure_align_corners(c.align);
    build(*k);
    EXPECT_EQ(k->single_pixel(), c.single) << c.name;
    npu_data_layout_descriptor w;
    ASSERT_EQ(k->get_data_layout(NPU_DATA_WEIGHT, w), 0);
    std::vector<uint32_t> sizes;
    for (int i = 0; i < w.dim_count; ++i) sizes.push_back(w.dims[i].size);
    EXPECT_EQ(sizes, c.weight_dims) << c.name;
    EXPECT_EQ(w.header_size, c.single ? 31u : 0u) << c.name;
    // The activation after the last tap of loops 8 and 9, never cubic.
    const npu_cal_activation_entry& e = cal_of(*k).activation(NPU_CAL_DEST_OUTPUT)->entry[0];
    ASSERT_EQ(e.predicate.count, 2u);
    EXPECT_EQ(e.predicate.conditions[0].loop, 8u);
    EXPECT_EQ(e.predicate.conditions[1].loop, 9u);
    EXPECT_EQ(operator_kinds(*k), (std::vector<uint32_t>{2, 3}));  // mult, miac
  }
  EXPECT_EQ(probe_resize().get_loop_order(), 0xFFFFFFFFu);
}

TEST(NpuTiKernelResizeTest, AlignCornersTilesStayWithinTheLimit) {
  probe_resize k;
  k.configure_align_corners(true);
  EXPECT_EQ(k.get_loop_order(), 5u);
  for (auto [rows, status] : {std::pair{128u, 0}, std::pair{129u, -4}}) {
    k.tiled_.xout_blocks = 128;
    k.tiled_.yout_blocks = rows;
    EXPECT_EQ(k.check_constraint(), status) << rows;
  }
}

}  // namespace

namespace {

// A target's own output layout must hold the computed columns: 10 -> 19
// computes 20.
TEST(NpuTiKernelResizeTest, AGivenOutputLayoutMustHoldTheComputedExtent) {
  for (uint32_t pad : {0u, 1u}) {
    auto k = make_ti<npu_ti_kernel_resize>(ti_layer{10, 10, 32, 19, 19, 2, 2}, "rs1");
    npu_data_layout_descriptor out{};
    out.dim_count = 4;
    out.dims[0] = {NPU_DIM_NI, 32, 0, 0};
    out.dims[1] = {NPU_DIM_X, 19, 0, pad};
    out.dims[2] = {NPU_DIM_NI, 1, 0, 0};
    out.dims[3] = {NPU_DIM_Y, 19, 0, 5};
    k->config_data_layout(NPU_DATA_OUTPUT, out);
    const npu_param_space space = k->get_param_space();
    ASSERT_FALSE(space.empty());
    kernel_test::apply(*k, space.front());  // the 20 computed columns in one tile
    testing::internal::CaptureStdout();
    const int status = k->initialize(false);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, pad == 0 ? -4 : 0) << log;
    if (pad == 0) {
      EXPECT_NE(log.find("Error: output layout of layer rs1 holds 19 x 24, the tiles write 20 x"),
                std::string::npos)
          << log;
    }
  }
}

}  // namespace
