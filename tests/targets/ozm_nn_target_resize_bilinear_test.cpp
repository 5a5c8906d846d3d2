/*
 * Checks the resize target, which expresses an upscale as a set of small weight windows, one for
 * each position of an output pixel between input pixels. initialize() works out the rates and must
 * run before create_subkernel_tensor(), which fills the windows; process() runs the full
 * configuration, after which the constants are sized, placed and generated. resize_graph supplies
 * a single resize node with 32 channels and chosen sizes.
 */
#include "targets/ozm_nn_target_resize_bilinear.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernels/npu_kernel.h"
#include "target_graph.h"

namespace {

using target_test::target_graph;

// in [1,ih,iw,32] -> resize -> out [1,oh,ow,32].
struct resize_graph {
  resize_graph(ozm_nn_op_type op, int ih, int iw, int oh, int ow, bool align) {
    in = g.b.input(1);
    resize = g.b.op(2, op);
    out = g.b.output(3);
    g.shape(in, {1, ih, iw, 32});
    g.shape(resize, {1, oh, ow, 32});
    g.b.connect(in, resize);
    g.b.connect(resize, out);
    ozm_nn_resize r;
    // Starts out true, so a false value after process() can only have been written by the target.
    r.mode_flag = true;
    r.align_corners = align;
    resize->prop_container().set_resize(r);
  }
  std::unique_ptr<ozm_nn_target_resize_bilinear> target() {
    return std::make_unique<ozm_nn_target_resize_bilinear>(g.model, *resize, g.context);
  }

  target_graph g;
  ozm_nn_node_base *in, *resize, *out;
};

// A byte times scale is an interpolation weight. In each window the weights add up to 1, which is
// a quick check when adding a row.
struct window_case {
  const char* name;
  ozm_nn_op_type op;
  int ih, iw, oh, ow;
  bool align;
  float scale;
  std::vector<uint8_t> bytes;  // every window in storage order
};

// Doubling has four phases, with the horizontal one changing fastest, and a 2x2 window for each.
// Halfway across, the weights are 1/2 and 1/2, stored as 2 and 2 at scale 1/4; halfway both ways
// they are four times 1/4, stored as 1. Nearest neighbour puts its whole weight on the first pixel
// in all nine phases. The align corners row uses 3x3 windows, whose bytes add up to 128.
const window_case kWindowCases[] = {
    {"bilinear 2x", OZM_NN_OP_RESIZE_BILINEAR, 4, 4, 8, 8, false, 0.25f,
     {4, 0, 0, 0, 2, 2, 0, 0, 2, 0, 2, 0, 1, 1, 1, 1}},
    {"nearest 3x", OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, 2, 2, 6, 6, false, 1.0f,
     {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {"bilinear 2x2 to 3x3 with align corners", OZM_NN_OP_RESIZE_BILINEAR, 2, 2, 3, 3, true, 1.0f / 128,
     {0, 0, 0, 0, 128, 0, 0, 0, 0,  //
      0, 0, 0, 64, 64, 0, 0, 0, 0,  //
      0, 64, 0, 0, 64, 0, 0, 0, 0,  //
      32, 32, 0, 32, 32, 0, 0, 0, 0}},
    {"single pixel input", OZM_NN_OP_RESIZE_BILINEAR, 1, 1, 4, 4, false, 1.0f, {1}},
};

TEST(ResizeTarget, SubKernelWindowsHoldTheInterpolationWeightsOfEachPhase) {
  for (const window_case& c : kWindowCases) {
    resize_graph x(c.op, c.ih, c.iw, c.oh, c.ow, c.align);
    auto t = x.target();
    ASSERT_EQ(t->initialize(), 0u) << c.name;
    ASSERT_EQ(t->create_subkernel_tensor(), 0u) << c.name;
    ozm_nn_tensor* s = t->get_subkernel_tensor();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->quantization().scale, c.scale) << c.name;
    // The size must match exactly, so the windows are packed with no padding between them.
    ASSERT_EQ(s->storage().size, c.bytes.size()) << c.name;
    std::vector<uint8_t> got(s->storage().data, s->storage().data + s->storage().size);
    EXPECT_EQ(got, c.bytes) << c.name;
  }
}

// The rate is 32 / 2 = 16 each way, a product of 256. A scale of 1/256 would need the byte 256 for
// a full weight, which does not fit, so the scale stops at 1/128. The checked window still adds up
// to 120 + 8 = 128, a total weight of 1.
TEST(ResizeTarget, RatesAboveOneHundredTwentyEightShareTheFinestScale) {
  resize_graph x(OZM_NN_OP_RESIZE_BILINEAR, 2, 2, 32, 32, false);
  auto t = x.target();
  ASSERT_EQ(t->initialize(), 0u);
  ASSERT_EQ(t->create_subkernel_tensor(), 0u);
  EXPECT_FLOAT_EQ(t->get_subkernel_tensor()->quantization().scale, 1.0f / 128);
  // Window (sy 0, sx 1): a = 0, b = 1/16, so 128 * 15/16 and 128 / 16.
  const uint8_t* w = t->get_subkernel_tensor()->storage().data + 4;
  EXPECT_EQ(w[0], 120);
  EXPECT_EQ(w[1], 8);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[3], 0);
}

TEST(ResizeTarget, SizesWithoutAWholePositiveRateAreRefusedBeforeAnyDivision) {
  // Status 5 marks an empty size and 2 a rate that cannot be used. In whole numbers 2 / 4 is 0,
  // and with align corners a single output row gives (1 - 1) / (4 - 1), also 0.
  struct row {
    int ih, iw, oh, ow;
    bool align;
    uint32_t status;
  } rows[] = {
      {4, 4, 2, 2, false, 2},  // a downscale has rate 0
      {0, 4, 8, 8, false, 5},  // an empty input
      {4, 4, 8, 0, false, 5},  // an empty output
      {4, 4, 1, 8, true, 2},   // align corners over one output row
  };
  for (const row& r : rows) {
    resize_graph x(OZM_NN_OP_RESIZE_BILINEAR, r.ih, r.iw, r.oh, r.ow, r.align);
    auto t = x.target();
    EXPECT_EQ(t->process(), r.status) << r.ih << "x" << r.iw << " -> " << r.oh << "x" << r.ow;
  }
}

TEST(ResizeTarget, ProcessesWithTheRealKernelAndMarksEqualRatios) {
  struct row {
    int oh, ow;
    bool mode_flag;
  } rows[] = {{8, 8, true}, {8, 16, false}};
  for (const row& r : rows) {
    resize_graph x(OZM_NN_OP_RESIZE_BILINEAR, 4, 4, r.oh, r.ow, false);
    auto t = x.target();
    ASSERT_EQ(t->process(), 0u) << r.ow;
    // process() writes to the node's own properties: 4 to 8 both ways keeps the flag, while rates
    // of 2 and 4 clear it.
    EXPECT_EQ(x.resize->prop_container().resize().mode_flag, r.mode_flag);
    EXPECT_FALSE(x.resize->prop_container().resize().align_corners);
    uint32_t s = 0, d = 0;
    ASSERT_EQ(t->get_data_size(s, d), 0u);
    EXPECT_GT(s, 0u);
    std::unique_ptr<uint8_t[]> area(new uint8_t[s]);
    t->set_data_offset(0, 0);
    ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
    EXPECT_EQ(t->generate_data(), 0u);
    // Set to -1 so that a call which leaves px untouched cannot pass for the expected 0.
    int px = -1, py = -1, mode = -1;
    EXPECT_EQ(t->get_scaling_padding(px, py, mode), 0u);
    EXPECT_EQ(px, 0);
  }
}

TEST(ResizeTarget, StaticCheckTakesWholeRatesAndWithAlignCornersSizesJustBelowThem) {
  // Without align corners the output must be a multiple of the input, so 4 to 8 passes and 4 to 7
  // does not. With it, 7 is accepted as one less than 4 x 2, where (7 - 1) / (4 - 1) is exactly 2,
  // and 8 still passes as a plain multiple; 9 fits neither way.
  struct row {
    int in, out;
    bool align;
    bool supported;
  } rows[] = {
      {4, 8, false, true}, {4, 7, false, false}, {4, 7, true, true}, {4, 9, true, false}, {4, 8, true, true},
  };
  for (const row& r : rows) {
    resize_graph x(OZM_NN_OP_RESIZE_BILINEAR, r.in, r.in, r.out, r.out, r.align);
    EXPECT_EQ(ozm_nn_target_resize_bilinear::is_supported_bilinear_resize(*x.resize), r.supported)
        << r.in << " -> " << r.out << " align " << r.align;
  }
}

}  // namespace
