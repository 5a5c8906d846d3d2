// Graphs through the whole compiler whose layers are the element-wise,
// pool and resize targets' beside convolutions.
#include <gtest/gtest.h>

#include <memory>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/stage8_fixture.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "support/conv_graph.h"
#include "targets/ozm_nn_target_elementwise_op.h"

namespace {

using stage8_test::heap_allocator;
using wyx_test::add_conv;
using wyx_test::out_tensor;
using wyx_test::set_activation;

// input -> two convolutions -> ADD -> MAXPOOL 2x2 /2 -> bilinear 2x -> output.
TEST(CompileElementwise, TwoConvolutionsAddedPooledAndResizedCompile) {
  log_level_guard restore;
  graph_test_builder b;
  ozm_nn_node_base* in = b.input(1);
  set_activation(out_tensor(in), {1, 8, 8, 16});
  const wyx_test::conv_layer left = add_conv(b, in, 10, 8, 8, 16, 32);
  const wyx_test::conv_layer right = add_conv(b, in, 20, 8, 8, 16, 32);
  ozm_nn_node_base* add = b.op(30, OZM_NN_OP_ELEMENTWISE_ADD);
  set_activation(out_tensor(add), {1, 8, 8, 32});
  add->prop_container().set_elementwise_coefficient({1.0f, 1.0f});
  b.connect(left.conv, add, 0);
  b.connect(right.conv, add, 1);
  ozm_nn_node_base* pool = b.op(40, OZM_NN_OP_MAXPOOL);
  set_activation(out_tensor(pool), {1, 4, 4, 32});
  ozm_nn_prop_container_base& p = pool->prop_container();
  p.set_stride({1, 2, 2, 1});
  p.set_pooling({1, 2, 2, 1});
  ozm_nn_padding valid;
  valid.type = OZM_NN_PADDING_VALID;
  p.set_padding(valid);
  b.connect(add, pool);
  ozm_nn_node_base* resize = b.op(50, OZM_NN_OP_RESIZE_BILINEAR);
  set_activation(out_tensor(resize), {1, 8, 8, 32});
  ozm_nn_resize r;
  r.align_corners = false;
  resize->prop_container().set_resize(r);
  b.connect(pool, resize);
  ozm_nn_node_base* out = b.output(2);
  b.connect(resize, out);

  heap_allocator allocator;
  ozm_nn_compiler_base compiler;
  ASSERT_EQ(compiler.init(allocator), 0u);
  ASSERT_EQ(compiler.compile(b.graph()), 0u);
  auto* target = dynamic_cast<ozm_nn_target_elementwise_op*>(compiler.get_target(add));
  ASSERT_NE(target, nullptr);
  // Both producers in one region of the intermediate buffer.
  uint32_t size = 0, offset = 0;
  target->input_allocated(size, offset);
  EXPECT_NE(offset, 0xFFFFFFFFu);
  EXPECT_GE(size, 2u * 8 * 8 * 32);
  for (ozm_nn_node_base* n : {pool, resize}) {
    ASSERT_NE(compiler.get_target(n), nullptr);
    EXPECT_TRUE(compiler.get_target(n)->can_generate_code());
  }
}

}  // namespace
