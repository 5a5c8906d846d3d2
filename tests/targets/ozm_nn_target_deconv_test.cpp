/*
 * Checks the deconvolution target, which turns the kernel into one subkernel per stride phase,
 * computes a full output and crops it to the node's size. A small graph with numbered weights lets
 * the rearranged subkernel be compared byte by byte. Geometry and crop checks read the node alone;
 * the last test runs the target through processing, placement and data generation.
 */
#include "targets/ozm_nn_target_deconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernels/npu_kernel.h"
#include "target_graph.h"

namespace {

using target_test::target_graph;

// in [1,ih,iw,ni] -> deconv (weights [no,k,k,ni] valued 1, 2, ... in plain
// order, offset -128; bias) -> out [1,oh,ow,no], VALID, stride s.
struct deconv_graph {
  // Input, kernel and output are square with sides ih, k and oh. The output side is taken as given
  // and not derived from the others, so a test can ask for one smaller than the full output.
  deconv_graph(int ih, int k, int s, int oh, int ni = 1, int no = 1) {
    in = g.b.input(1);
    weights = g.b.constant(2);
    bias = g.b.constant(3);
    deconv = g.b.op(4, OZM_NN_OP_DECONV);
    out = g.b.output(5);
    g.shape(in, {1, ih, ih, ni});
    g.shape(deconv, {1, oh, oh, no});
    ozm_nn_tensor* w = g.shape(weights, {no, k, k, ni}, OZM_NN_QUANT_TF8, -1.0f, 1.0f);
    w->quantization().offset = -128;
    g.fill(weights, 0);
    uint8_t* d = w->storage().data;
    // Runs after fill, which would otherwise overwrite the numbering. Values wrap at 256, so only
    // kernels of up to 255 weights have distinct nonzero ones; the 3 x 3 kernel holds 1 to 9.
    for (uint32_t i = 0; i < w->storage().size; ++i) d[i] = static_cast<uint8_t>(i + 1);
    ozm_nn_tensor* b = ozm_nn_factory::get().create_tensor("b", OZM_NN_DATA_INT32, {1, 1, 1, no},
                                                             ozm_nn_quant(OZM_NN_QUANT_TF32, -1.0f, 1.0f, true, false));
    bias->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(b);
    g.fill(bias, 0);
    g.b.connect(in, deconv, 0);
    g.b.connect(weights, deconv, 1);
    g.b.connect(bias, deconv, 2);
    g.b.connect(deconv, out);
    g.give_target(in);
    ozm_nn_prop_container_base& p = deconv->prop_container();
    p.set_stride({1, s, s, 1});
    ozm_nn_padding pad;
    pad.type = OZM_NN_PADDING_VALID;
    p.set_padding(pad);
  }
  // Each call makes a new, unprocessed target that uses this graph's node, model and context, so
  // the graph has to outlive it.
  std::unique_ptr<ozm_nn_target_deconv> target() {
    return std::make_unique<ozm_nn_target_deconv>(g.model, *deconv, g.context);
  }

  target_graph g;
  ozm_nn_node_base *in, *weights, *bias, *deconv, *out;
};

TEST(DeconvTarget, AThreeByThreeKernelAtStrideTwoNeedsAPaddedRowAndColumnAndACrop) {
  deconv_graph x(4, 3, 2, 8);
  ozm_nn_target_deconv::geometry g;
  ASSERT_EQ(ozm_nn_target_deconv::compute_geometry(*x.deconv, g), 0u);
  EXPECT_EQ(g.cpx, 1);
  EXPECT_EQ(g.cpy, 1);
  EXPECT_EQ(g.cx, 1);
  EXPECT_EQ(g.cy, 1);
  // A side of 3 is no multiple of stride 2 and is padded to 4. Four input pixels then cover (4 -
  // 1) x 2 + 4 = 10, and the node's output of 8 leaves 2 to crop.
  EXPECT_EQ(g.full_w, 10);
  EXPECT_EQ(g.full_h, 10);
  bool crops = false;
  EXPECT_EQ(ozm_nn_target_deconv::is_cropping_required(*x.deconv, crops), 0u);
  EXPECT_TRUE(crops);

  auto t = x.target();
  ASSERT_EQ(t->create_subkernel_tensor(), 0u);
  ozm_nn_tensor* s = t->get_subkernel_tensor();
  // The padding goes before the first row and column. Taking rows and columns modulo 2 gives four
  // 2 x 2 phases, which tile the 4 x 4 result after turning: 5 128 / 128 128 top left, 6 4 / 128
  // 128 top right, 8 128 / 2 128 bottom left, 9 7 / 3 1 bottom right.
  EXPECT_EQ(s->shape(), (ozm_nn_tensor_shape{1, 4, 4, 1}));
  // Phase by phase, each kernel turned by 180 degrees; the padded row and
  // column hold the quantised zero 128.
  const std::vector<uint8_t> expected = {5, 128, 6, 4, 128, 128, 128, 128, 8, 128, 9, 7, 2, 128, 3, 1};
  ASSERT_EQ(s->storage().size, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(s->storage().data, s->storage().data + 16), expected);
}

TEST(DeconvTarget, ASinglePixelGoesOnlyIntoTheFirstPhase) {
  deconv_graph x(1, 1, 2, 2);
  ozm_nn_target_deconv::geometry g;
  ASSERT_EQ(ozm_nn_target_deconv::compute_geometry(*x.deconv, g), 0u);
  EXPECT_EQ(g.cx, 0);
  EXPECT_EQ(g.cy, 0);
  // Starts as true, so the check below proves that the call writes its result. The full side (1 -
  // 1) x 2 + 2 = 2 equals the node's output.
  bool crops = true;
  EXPECT_EQ(ozm_nn_target_deconv::is_cropping_required(*x.deconv, crops), 0u);
  EXPECT_FALSE(crops);
  auto t = x.target();
  std::vector<std::unique_ptr<npu_kernel>> none;
  // An empty candidate list is refused.
  EXPECT_EQ(t->config_kernel(none), 5u);
}

TEST(DeconvTarget, AFullOutputWiderThanTheNodesIsCropped) {
  // Same pixel and kernel as before, but the node keeps only 1 of the 2 full columns and rows.
  deconv_graph x(1, 1, 2, 1);
  bool crops = false;
  EXPECT_EQ(ozm_nn_target_deconv::is_cropping_required(*x.deconv, crops), 0u);
  EXPECT_TRUE(crops);
}

TEST(DeconvTarget, ZeroStridesAndGroupsAreRefused) {
  // Stride 0 has to be caught both by the static check and by process().
  deconv_graph zero(4, 3, 0, 8);
  bool crops = false;
  EXPECT_EQ(ozm_nn_target_deconv::is_cropping_required(*zero.deconv, crops), 5u);
  EXPECT_EQ(zero.target()->process(), 5u);
  deconv_graph one(4, 3, 2, 8);
  EXPECT_TRUE(ozm_nn_target_deconv::is_supported_deconv(*one.deconv));
  one.deconv->prop_container().set_group(2);
  EXPECT_FALSE(ozm_nn_target_deconv::is_supported_deconv(*one.deconv));
}

TEST(DeconvTarget, ProcessesOnTheDeconvolutionKernelsAndConvertsItsConstants) {
  deconv_graph x(4, 3, 2, 8, 32, 32);
  auto t = x.target();
  ASSERT_EQ(t->process(), 0u);
  ASSERT_NE(t->full_output(), nullptr);
  // The full output has a tensor of its own, 10 x 10, because the node's tensor holds only the
  // cropped 8 x 8.
  EXPECT_EQ(t->full_output()->shape(), (ozm_nn_tensor_shape{1, 10, 10, 32}));
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  // Sized from the target's own report, and filled only after the base address is set.
  std::unique_ptr<uint8_t[]> area(new uint8_t[s]);
  t->set_data_offset(0, 0);
  ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
  EXPECT_EQ(t->generate_data(), 0u);
}

}  // namespace
