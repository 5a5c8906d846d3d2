/*
 * Drives the pooling target over one-node graphs with an 8x8x16 input. process() configures it
 * from the node's properties, get_data_size() reports the space its constants need,
 * set_data_offset() and set_static_base_addr() place them, and generate_data() writes them, in
 * that order. The tests then look at the tensors, the kernel pointer and the status codes, where 0
 * means success.
 */
#include "targets/ozm_nn_target_pool.h"

#include <gtest/gtest.h>

#include <memory>

#include "kernels/npu_kernel.h"
#include "target_graph.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using target_test::target_graph;

// in [1,8,8,16] (an activation or a constant) -> pool -> out, VALID.
struct pool_graph {
  pool_graph(ozm_nn_op_type op, int window, int stride, bool constant = false) {
    in = constant ? g.b.constant(1) : g.b.input(1);
    pool = g.b.op(2, op);
    out = g.b.output(3);
    // The VALID output size: window 3 with stride 1 gives 6, window 2 with stride 2 gives 4. A
    // stride below 1 skips the division, so the fixture survives a zero stride and the target is
    // the one to judge it.
    const int o = stride < 1 ? 1 : (8 - window) / stride + 1;
    g.shape(in, {1, 8, 8, 16});
    g.shape(pool, {1, o, o, 16});
    if (constant) g.fill(in, 7);
    g.b.connect(in, pool);
    g.b.connect(pool, out);
    ozm_nn_prop_container_base& p = pool->prop_container();
    p.set_stride({1, stride, stride, 1});
    p.set_pooling({1, window, window, 1});
    ozm_nn_padding pad;
    pad.type = OZM_NN_PADDING_VALID;
    p.set_padding(pad);
  }
  // Built over the fixture's own model, node and context, so the fixture has to be declared first
  // and outlive the target.
  std::unique_ptr<ozm_nn_target_pool> target() {
    return std::make_unique<ozm_nn_target_pool>(g.model, *pool, g.context);
  }

  target_graph g;
  ozm_nn_node_base *in, *pool, *out;
};

TEST(PoolTarget, WeightTensorCarriesTheAveragingFactor) {
  // max is 255 steps of scale, the top of an 8-bit range that starts at 0: about 28.33 for the 3x3
  // average, where each weight is 1/9. The checks compare floats exactly, so the expected values
  // must be rounded to float at these same points.
  struct row {
    ozm_nn_op_type op;
    int window;
    float scale, max;
  } rows[] = {
      {OZM_NN_OP_AVGPOOL, 3, static_cast<float>(1.0 / 9.0), 255.0f * static_cast<float>(1.0 / 9.0)},
      {OZM_NN_OP_MAXPOOL, 2, 1.0f, 255.0f},
  };
  for (const row& r : rows) {
    pool_graph x(r.op, r.window, 1);
    auto t = x.target();
    ASSERT_EQ(t->process(), 0u) << r.window;
    ozm_nn_tensor* w = t->weight_tensor();
    ASSERT_NE(w, nullptr);
    // Max pooling gets a weight tensor too, under the same name, but with scale 1 and no space in
    // the constant area.
    EXPECT_EQ(w->name(), "avgpool_coeff");
    EXPECT_EQ(w->shape(), (ozm_nn_tensor_shape{1, r.window, r.window, 16}));
    EXPECT_EQ(w->quantization().scale, r.scale);
    EXPECT_EQ(w->quantization().max, r.max);
    uint32_t s = 0, d = 0;
    ASSERT_EQ(t->get_data_size(s, d), 0u);
    // Only the average pool's weight pattern takes constant space.
    EXPECT_EQ(s == 0, r.op == OZM_NN_OP_MAXPOOL);
    // The extra byte gives the max pool row, where s is 0, a real byte to point at.
    std::unique_ptr<uint8_t[]> area(new uint8_t[s + 1]);
    t->set_data_offset(0, 0);
    ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
    EXPECT_EQ(t->generate_data(), 0u);
  }
}

TEST(PoolTarget, AConstantInputIsCopiedToTheStartOfTheConstantArea) {
  pool_graph x(OZM_NN_OP_MAXPOOL, 2, 2, true);
  auto t = x.target();
  ASSERT_EQ(t->process(), 0u);
  ozm_nn_tensor* copy = t->input_copy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "input_const");
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  // The max pool's weight takes no space, so the total is the input copy alone, rounded up by
  // aligned().
  EXPECT_EQ(s, ozm_nn_target_tensors::aligned(copy->storage().size));
  // The target's constants start 1024 bytes into the area, so the buffer needs that much on top of
  // s.
  std::unique_ptr<uint8_t[]> area(new uint8_t[s + 1024]);
  t->set_data_offset(1024, 0);
  ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
  EXPECT_EQ(copy->storage().data, area.get() + 1024);
  EXPECT_EQ(t->generate_data(), 0u);
  // Only the output is placed, whatever the caller asks for.
  EXPECT_EQ(t->set_dynamic_base_addr(area.get(), 0, 2), 0u);
}

TEST(PoolTarget, ZeroStridesAndWindowsFromTheNodeAreRefused) {
  struct row {
    int window, stride;
  } rows[] = {{2, 0}, {0, 1}};
  for (const row& r : rows) {
    // One value of each row is zero and the other is valid, so each zero is shown to be refused by
    // itself.
    pool_graph x(OZM_NN_OP_AVGPOOL, r.window, r.stride);
    auto t = x.target();
    EXPECT_EQ(t->process(), 5u) << r.window << " " << r.stride;
  }
  // Window and stride are valid here, so the status 2 comes from the operator, which is not a
  // pool.
  pool_graph other(OZM_NN_OP_RELU, 2, 1);
  EXPECT_EQ(other.target()->process(), 2u);
}

TEST(PoolTarget, APaddingTheKernelsCannotApplyFailsAfterTheRestOfTheConfiguration) {
  pool_graph x(OZM_NN_OP_AVGPOOL, 2, 2);
  ozm_nn_padding fill;
  fill.type = OZM_NN_PADDING_CUSTOM;
  fill.custom.fill_mode = 0;
  fill.custom.fill_value = 1.0f;  // only a zero fill is applied
  // With no pads there is nothing to fill, yet the fill value still causes the refusal.
  fill.custom.pads = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  x.pool->prop_container().set_padding(fill);
  auto t = x.target();
  EXPECT_EQ(t->process(), 2u);
  EXPECT_EQ(t->get_kernel(), nullptr);
  EXPECT_NE(t->weight_tensor(), nullptr);  // made before the padding was looked at
}

// The limit is on the product of the sides: 32 x 64 = 2048 is refused, 45 x 45 = 2025 and 2047 x 1
// pass. 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and look small enough.
TEST(PoolTarget, GlobalPoolsBelowTheAreaLimitOnly) {
  EXPECT_FALSE(ozm_nn_target_pool::supports_global_pool(32, 64));
  EXPECT_TRUE(ozm_nn_target_pool::supports_global_pool(45, 45));
  EXPECT_TRUE(ozm_nn_target_pool::supports_global_pool(2047, 1));
  EXPECT_FALSE(ozm_nn_target_pool::supports_global_pool(65536, 65536));  // no 32-bit wrap
}

}  // namespace
