/*
 * Follows float prelu slopes on their way to 16-bit fixed-point coefficients. calc_coeff_delta()
 * derives a shift from the range of the slopes, generate_data() writes the slopes scaled by two to
 * that shift, and get_m_p_k() reports the same shift as p. The fixture joins a 4x4 input and a
 * slope constant to one prelu node, and its coefficients() runs the target's steps in the order
 * they depend on each other.
 */
#include "targets/ozm_nn_target_prelu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kernels/npu_kernel.h"
#include "target_graph.h"

namespace {

using target_test::target_graph;

// in [1,4,4,depth] and a float slope constant [batch,1,1,slopes.size()]
// -> prelu -> out.
struct prelu_graph {
  prelu_graph(int depth, std::vector<float> slopes, int batch = 1) {
    in = g.b.input(1);
    slope = g.b.constant(2);
    prelu = g.b.op(3, OZM_NN_OP_PRELU);
    out = g.b.output(4);
    g.shape(in, {1, 4, 4, depth});
    g.shape(prelu, {1, 4, 4, depth});
    const int n = static_cast<int>(slopes.size());
    ozm_nn_tensor* t = ozm_nn_factory::get().create_tensor("slope", OZM_NN_DATA_FLOAT32, {batch, 1, 1, n}, ozm_nn_quant());
    t->quantization().type = OZM_NN_QUANT_NONE;
    slope->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(t);
    // Must come from new[], because the tensor is given ownership below and one test releases the
    // buffer itself with delete[].
    auto* data = new uint8_t[slopes.size() * 4 * batch];
    // Each batch repeats the same slopes: one slope with batch 2 fills bytes 0 to 3 and 4 to 7
    // alike.
    for (int b = 0; b < batch; ++b) std::memcpy(data + b * n * 4, slopes.data(), n * 4);
    t->storage().data = data;
    t->storage().size = static_cast<uint32_t>(n * 4 * batch);
    // Axes run from the innermost, 3 for the slopes, out to 0 for the batch, matching the order in
    // which the loop above wrote them.
    t->storage().layout = {{3, 0, uint32_t(n), uint32_t(n)}, {2, 0, 1, 1}, {1, 0, 1, 1},
                           {0, 0, uint32_t(batch), uint32_t(batch)}};
    t->set_data_ownership(true);
    g.b.connect(in, prelu, 0);
    g.b.connect(slope, prelu, 1);
    g.b.connect(prelu, out);
  }
  std::unique_ptr<ozm_nn_target_prelu> target() {
    return std::make_unique<ozm_nn_target_prelu>(g.model, *prelu, g.context);
  }
  // Processes, places the coefficients and converts them: the int16 values.
  std::vector<int16_t> coefficients(ozm_nn_target_prelu& t, uint32_t expect = 0) {
    // Processing has to succeed even when a failure is expected, since expect applies to
    // generate_data() alone.
    EXPECT_EQ(t.process(), 0u);
    uint32_t s = 0, d = 0;
    t.get_data_size(s, d);
    // Held by the fixture rather than a local, so the memory handed to the target is still there
    // after this call returns.
    area.reset(new uint8_t[s]);
    t.set_data_offset(0, 0);
    EXPECT_EQ(t.set_static_base_addr(area.get()), 0u);
    EXPECT_EQ(t.generate_data(), expect);
    const ozm_nn_data_storage& st = t.coeff_tensor()->storage();
    // The size is in bytes, two for each coefficient. Callers check for at least the count they
    // need, not an exact one.
    std::vector<int16_t> v(st.size / 2);
    std::memcpy(v.data(), st.data + st.offset, v.size() * 2);
    return v;
  }

  target_graph g;
  ozm_nn_node_base *in, *slope, *prelu, *out;
  std::unique_ptr<uint8_t[]> area;
};

// The shift is 15 - e, where e is log2 of the largest magnitude rounded up and not below 0. For
// 3.0, log2 is about 1.58, so e = 2, the shift is 13 and delta is 1/8192; 3.0 then becomes 24576,
// which fits in int16. Overflow is not reported as an error: the status stays 0, with shift 0 and
// delta 1.
TEST(PreluTarget, ShiftFollowsTheLargestSlopeMagnitude) {
  struct row {
    float lo, hi;
    int shift;
  } rows[] = {
      {-0.25f, 0.2f, 15},   // log2 below 0 is clamped
      {-1.0f, 3.0f, 13},    // e = 2
      {0.0f, 32768.0f, 0},  // e = 15, the last that fits
      {0.0f, 70000.0f, 0},  // e = 17: overflow, shift 0
      {0.0f, 0.0f, 15},     // log2 of 0 is -inf, clamped to 0
      // A bound that is not a number says nothing of the slopes' size: the
      // overflow case, whichever bound it is.
      {-0.5f, std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0},
      {-std::numeric_limits<float>::infinity(), 0.5f, 0},
  };
  // The slope here plays no part in the results; the graph just provides a target, and each row
  // passes its own tensor.
  prelu_graph x(8, {0.1f});
  auto t = x.target();
  for (const row& r : rows) {
    ozm_nn_tensor* s = ozm_nn_factory::get().create_tensor("s", OZM_NN_DATA_UINT8, {1, 1, 1, 2},
                                                             ozm_nn_quant(OZM_NN_QUANT_TF8, r.lo, r.hi, false, false));
    // The range exactly as the row gives it, whatever deriving the
    // quantisation made of it.
    s->quantization().min = r.lo;
    s->quantization().max = r.hi;
    float delta = 0.0f;
    int shift = -1;
    ASSERT_EQ(t->calc_coeff_delta(*s, delta, shift), 0u);
    EXPECT_EQ(shift, r.shift) << r.hi;
    // A power of two is exact in float, so plain equality is enough.
    EXPECT_EQ(delta, 1.0f / static_cast<float>(1 << r.shift));
    // This tensor was never attached to the graph, so the test has to delete it.
    delete s;
  }
}

TEST(PreluTarget, FloatSlopesBecomeSixteenBitCoefficientsAndTheShiftReachesTheActivation) {
  prelu_graph x(32, std::vector<float>(32, 0.0f));
  // Changed in place before the target is made, so the shift follows from these two values and not
  // from the initial zeros.
  float* slopes = reinterpret_cast<float*>(x.slope->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->storage().data);
  slopes[0] = -0.25f;
  slopes[1] = 0.2f;
  auto t = x.target();
  const std::vector<int16_t> c = x.coefficients(*t);
  EXPECT_EQ(t->coeff_shift(), 15);
  ASSERT_GE(c.size(), 2u);
  // With shift 15 the factor is 32768: -0.25 gives -8192 exactly, and 0.2 gives 6553.6, rounded to
  // 6554.
  EXPECT_EQ(c[0], -8192);
  EXPECT_EQ(c[1], 6554);
  int m = -1, p = -1, k = -1, bits = 0;
  float scale = 0.0f;
  EXPECT_EQ(t->get_m_p_k(m, p, k, bits, scale), 0u);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(p, 15);
  EXPECT_EQ(k, 0);
}

TEST(PreluTarget, OneSlopeServesEveryChannelOtherDepthsAreRefused) {
  prelu_graph one(64, {0.5f});
  auto t = one.target();
  const std::vector<int16_t> c = one.coefficients(*t);
  ASSERT_GE(c.size(), 64u);
  // 0.5 x 32768 = 16384, repeated for each of the 64 channels.
  for (size_t i = 0; i < 64; ++i) {
    ASSERT_EQ(c[i], 16384) << i;
  }
  prelu_graph three(64, {0.5f, 0.25f, 0.125f});
  auto bad = three.target();
  // Three slopes match neither one nor 64 channels. process() still succeeds, and it is
  // generate_data() that returns 2.
  three.coefficients(*bad, 2);
}

TEST(PreluTarget, StaticCheckWantsAConstantSlopeOfBatchOne) {
  prelu_graph ok(8, {0.1f});
  EXPECT_TRUE(ozm_nn_target_prelu::is_supported_prelu(*ok.prelu));
  prelu_graph batch2(8, {0.1f}, 2);
  EXPECT_FALSE(ozm_nn_target_prelu::is_supported_prelu(*batch2.prelu));
  prelu_graph empty(8, {0.1f});
  ozm_nn_tensor* s = empty.slope->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
  delete[] s->storage().data;
  // Cleared because the tensor still owns its data and would otherwise free the buffer a second
  // time. The recorded size stays as it was, so the null pointer is what the check has to notice.
  s->storage().data = nullptr;
  EXPECT_FALSE(ozm_nn_target_prelu::is_supported_prelu(*empty.prelu));
}

}  // namespace
