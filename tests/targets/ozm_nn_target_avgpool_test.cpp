#include "targets/ozm_nn_target_avgpool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kernels/npu_kernel.h"
#include "target_graph.h"

namespace {

using target_test::target_graph;

// in [1,n,n,32] -> AVGPOOL (window k, stride s, SAME, padding left out) ->
// out [1,o,o,32]; or, with a row, [1,1,n,32] by a 1 x k window.
struct avgpool_graph {
  avgpool_graph(int n, int k, int s, int o, bool row = false) {
    in = g.b.input(1);
    pool = g.b.op(2, OZM_NN_OP_AVGPOOL);
    out = g.b.output(3);
    g.shape(in, {1, row ? 1 : n, n, 32});
    g.shape(pool, {1, row ? 1 : o, o, 32});
    g.b.connect(in, pool);
    g.b.connect(pool, out);
    ozm_nn_prop_container_base& p = pool->prop_container();
    p.set_stride({1, s, s, 1});
    p.set_pooling({1, row ? 1 : k, k, 1});
    p.set_include_padding(false);
    ozm_nn_padding pad;
    pad.type = OZM_NN_PADDING_SAME;
    p.set_padding(pad);
  }
  std::unique_ptr<ozm_nn_target_avgpool> target() {
    return std::make_unique<ozm_nn_target_avgpool>(g.model, *pool, g.context);
  }

  target_graph g;
  ozm_nn_node_base *in, *pool, *out;
};

TEST(AvgpoolTarget, BorderWindowsDivideByTheirValidPixelsExactly) {
  avgpool_graph x(4, 3, 1, 4);
  auto t = x.target();
  ASSERT_EQ(t->initialize(), 0u);
  int l = -1, r = -1, top = -1, b = -1, mode = -1;
  t->get_scaling_padding(l, r, top, b, mode);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(b, 1);
  ASSERT_EQ(t->create_subkernel_tensor(), 0u);
  ozm_nn_tensor* s = t->get_subkernel_tensor();
  EXPECT_FLOAT_EQ(s->quantization().scale, 1.0f / 36);
  EXPECT_EQ(s->shape(), (ozm_nn_tensor_shape{1, 4, 4, 1}));
  // 4 pixels at the corners, 6 on the edges, 9 inside: 36/n each, 9 times.
  const uint8_t expected[16] = {9, 6, 6, 9, 6, 4, 4, 6, 6, 4, 4, 6, 9, 6, 6, 9};
  ASSERT_EQ(s->storage().size, 144u);
  for (int i = 0; i < 144; ++i) {
    ASSERT_EQ(s->storage().data[i], expected[i / 9]) << i;
  }
}

TEST(AvgpoolTarget, CoefficientsBeyondTheExactLimitUseOneRoundedRange) {
  // Counts 9, 12, 15, 16, 20 and 25: their lcm 3600 over 9 is 400 > 254.
  avgpool_graph x(5, 5, 1, 5);
  auto t = x.target();
  ASSERT_EQ(t->initialize(), 0u);
  ASSERT_EQ(t->create_subkernel_tensor(), 0u);
  ozm_nn_tensor* s = t->get_subkernel_tensor();
  const ozm_nn_quant& q = s->quantization();
  EXPECT_NEAR(q.min, 1.0f / 25, 1e-2f);
  EXPECT_NEAR(q.max, 1.0f / 9, 1e-2f);
  const auto coeff = [&](int r, int c) { return s->storage().data[(r * 5 + c) * 25]; };
  const auto expected = [&](float n) {
    return static_cast<int>(std::round((1.0f / n) / q.scale) - static_cast<float>(q.offset));
  };
  EXPECT_EQ(coeff(0, 0), expected(9));
  EXPECT_EQ(coeff(2, 2), expected(25));
  EXPECT_EQ(coeff(0, 2), expected(15));
  EXPECT_GT(coeff(0, 0), coeff(2, 2));
}

TEST(AvgpoolTarget, ALeastCommonMultipleBeyondSixtyFourBitsTakesTheRoundedForm) {
  // A 1 x 60 window over 61 columns counts 30 to 60 pixels: their lcm is
  // about 9.7e24.
  avgpool_graph x(61, 60, 1, 61, true);
  auto t = x.target();
  ASSERT_EQ(t->initialize(), 0u);
  ASSERT_EQ(t->create_subkernel_tensor(), 0u);
  const ozm_nn_tensor* s = t->get_subkernel_tensor();
  EXPECT_NEAR(s->quantization().min, 1.0f / 60, 1e-2f);
  EXPECT_NEAR(s->quantization().max, 1.0f / 30, 1e-2f);
  // Each coefficient stands for 1 / n within one step of the shared scale.
  const ozm_nn_quant& q = s->quantization();
  const auto real = [&](int col) { return q.scale * (static_cast<float>(s->storage().data[col * 60]) + q.offset); };
  EXPECT_NEAR(real(0), 1.0f / 31, q.scale);
  EXPECT_NEAR(real(30), 1.0f / 60, q.scale);
  EXPECT_NEAR(real(60), 1.0f / 30, q.scale);
}

// Custom top and left paddings of 3 are wider than the 2 x 2 window: over
// 4 rows and columns at stride 2 (bottom and right padding 1) the windows
// start at -3, -1, 1 and 3 and cover -1 (wholly in the padding, so none),
// 1, 2 and 1 rows or columns. A window without a pixel gets no weight,
// also the corner one whose two negative spans would multiply to 1; the
// others divide exactly with L = lcm(1, 2, 4) = 4: 4 / n at scale 1/4.
TEST(AvgpoolTarget, AWindowWhollyInThePaddingHasNoWeight) {
  avgpool_graph x(4, 2, 2, 4);
  ozm_nn_padding pad;
  pad.type = OZM_NN_PADDING_CUSTOM;
  pad.custom.pads = {{0, 0}, {3, 1}, {3, 1}, {0, 0}};
  x.pool->prop_container().set_padding(pad);
  auto t = x.target();
  ASSERT_EQ(t->initialize(), 0u);
  ASSERT_EQ(t->create_subkernel_tensor(), 0u);
  const ozm_nn_tensor* s = t->get_subkernel_tensor();
  EXPECT_FLOAT_EQ(s->quantization().scale, 0.25f);
  const uint8_t expected[16] = {0, 0, 0, 0, 0, 4, 2, 4, 0, 2, 1, 2, 0, 4, 2, 4};
  ASSERT_EQ(s->storage().size, 64u);  // each coefficient over its 2 x 2 window
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(s->storage().data[i], expected[i / 4]) << i;
  }
}

TEST(AvgpoolTarget, ZeroStridesAndWindowsAreRefusedBeforeTheWalk) {
  struct row {
    int k, s;
  } rows[] = {{3, 0}, {0, 1}};
  for (const row& r : rows) {
    avgpool_graph x(4, r.k, r.s, 4);
    EXPECT_EQ(x.target()->process(), 5u) << r.k << " " << r.s;
  }
}

TEST(AvgpoolTarget, ProcessesWithTheScalingKernel) {
  avgpool_graph x(8, 3, 1, 8);
  auto t = x.target();
  ASSERT_EQ(t->process(), 0u);
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  EXPECT_GT(s, 0u);
  std::unique_ptr<uint8_t[]> area(new uint8_t[s]);
  t->set_data_offset(0, 0);
  ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
  EXPECT_EQ(t->generate_data(), 0u);
}

}  // namespace
