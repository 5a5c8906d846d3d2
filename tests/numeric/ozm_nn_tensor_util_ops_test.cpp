/*
 * Checks the elementwise, broadcast, quantise and scan helpers on tensors of a few elements, whose
 * results can be worked out by hand. Small builders pair a shape with a depth-innermost layout and
 * raw bytes; the tests pass such tensors to a helper, then compare the returned status and often
 * the bytes left behind. Status 0 is success, and refusals return 1, 2 or 5 depending on the
 * input. Some tests reuse one destination across calls, so the order of their statements matters.
 */
#include "numeric/ozm_nn_tensor_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/numeric_test_support.h"
#include "numeric/ozm_nn_eval_binary_op.h"

namespace {

using wyx_test::as;
using wyx_test::bytes_of;
using wyx_test::logged;
using wyx_test::raw;
using wyx_test::set_bytes;

using tensor_ptr = std::unique_ptr<ozm_nn_tensor_base>;

// Plain order [3,2,1,0] over an [n, h, w, d] shape.
ozm_nn_data_layout plain(const ozm_nn_tensor_shape& s) {
    // Each entry names a dimension, then gives its start and two sizes, innermost first, so depth
    // varies fastest. Both sizes are the full extent, which leaves no padding.
    return {{3, 0, static_cast<uint32_t>(s[3]), static_cast<uint32_t>(s[3])},
            {2, 0, static_cast<uint32_t>(s[2]), static_cast<uint32_t>(s[2])},
            {1, 0, static_cast<uint32_t>(s[1]), static_cast<uint32_t>(s[1])},
            {0, 0, static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[0])}};
}

tensor_ptr make(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape, const ozm_nn_quant& q,
                const std::vector<uint8_t>& bytes) {
    // The layout comes from the shape while the bytes are taken as given, and nothing here
    // compares their lengths. Tests use this to build storage shorter than its layout claims.
    tensor_ptr t(new ozm_nn_tensor_base("t", type, shape, q));
    t->storage().layout = plain(shape);
    set_bytes(*t, bytes);
    return t;
}

tensor_ptr floats(const ozm_nn_tensor_shape& shape, const std::vector<float>& values) {
    return make(OZM_NN_DATA_FLOAT32, shape, ozm_nn_quant(), raw(values));
}

TEST(tensor_util_ops, BinaryOpsRepeatASingleSourcePixel) {
    // Four pixels of three channels: the one source pixel is added to each, so the third pixel {2,
    // 2, 2} becomes {12, 22, 32}.
    tensor_ptr dst = floats({1, 2, 2, 3}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
    tensor_ptr pixel = floats({1, 1, 1, 3}, {10, 20, 30});
    ASSERT_EQ(ozm_nn_tensor_util::inplace_add(*dst, *pixel), 0u);
    EXPECT_EQ(as<float>(*dst), (std::vector<float>{10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33}));

    // Equal shapes pair element with element. Element 1 holds 20 after the addition above, so
    // halving gives 10.
    tensor_ptr same = floats({1, 2, 2, 3}, std::vector<float>(12, 0.5f));
    ASSERT_EQ(ozm_nn_tensor_util::inplace_multiply(*dst, *same), 0u);
    EXPECT_EQ(as<float>(*dst)[1], 10.0f);

    // The row matches dst in height but has width 1 against 2. It is neither the same shape nor a
    // single pixel, and is refused.
    tensor_ptr row = floats({1, 2, 1, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ozm_nn_tensor_util::inplace_add(*dst, *row), 2u);
    // The sum has to be formed in double: the exact sum of these two floats needs 26 significant
    // bits, so a result rounded to float would not compare equal.
    EXPECT_EQ(add_func(0.1f, 0.2f), static_cast<double>(0.1f) + static_cast<double>(0.2f));
    EXPECT_EQ(mul_func(3.0f, 0.5f), 1.5);
}

TEST(tensor_util_ops, BinaryOpRefusals) {
    tensor_ptr dst = floats({1, 1, 1, 2}, {1, 2});
    tensor_ptr src = floats({1, 1, 1, 2}, {1, 2});
    tensor_ptr s8 = make(OZM_NN_DATA_INT8, {1, 1, 1, 2}, ozm_nn_quant(), {1, 2});
    EXPECT_EQ(eval_binary_op(*s8, *src, add_func), 2u);
    tensor_ptr padded = floats({1, 1, 1, 2}, {1, 2});
    // A first entry that starts at 1 instead of 0 is enough for a refusal, although type, shape
    // and bytes all fit.
    padded->storage().layout[0].start = 1;
    EXPECT_EQ(eval_binary_op(*padded, *src, add_func), 2u);
    tensor_ptr empty(new ozm_nn_tensor_base("t", OZM_NN_DATA_FLOAT32, {1, 1, 1, 2}, ozm_nn_quant()));
    empty->storage().layout = plain({1, 1, 1, 2});
    EXPECT_EQ(eval_binary_op(*empty, *src, add_func), 1u);
    tensor_ptr short_bytes = floats({1, 1, 1, 2}, {1});
    EXPECT_EQ(eval_binary_op(*dst, *short_bytes, add_func), 1u);
    EXPECT_EQ(eval_binary_op(*dst, *src, nullptr), 5u);
    // dst took part in the last two refused calls and must still hold its values.
    EXPECT_EQ(as<float>(*dst), (std::vector<float>{1, 2}));
}

TEST(tensor_util_ops, BroadcastRepeatsAlongUnitDimensions) {
    tensor_ptr src = make(OZM_NN_DATA_UINT8, {1, 1, 1, 4}, ozm_nn_quant(), {1, 2, 3, 4});
    tensor_ptr dst = make(OZM_NN_DATA_UINT8, {1, 2, 3, 4}, ozm_nn_quant(), std::vector<uint8_t>(24));
    ASSERT_EQ(ozm_nn_tensor_util::broadcast(*src, *dst), 0u);
    std::vector<uint8_t> expected;
    // One row of four is repeated over 2 x 3 positions, giving six copies back to back because
    // depth is innermost.
    for (int i = 0; i < 6; ++i) {
        expected.insert(expected.end(), {1, 2, 3, 4});
    }
    EXPECT_EQ(bytes_of(*dst), expected);

    // A column of heights repeated along the width, 16-bit elements.
    tensor_ptr col = make(OZM_NN_DATA_UINT16, {1, 2, 1, 1}, ozm_nn_quant(), raw(std::vector<uint16_t>{7, 9}));
    tensor_ptr plane = make(OZM_NN_DATA_UINT16, {1, 2, 2, 1}, ozm_nn_quant(), std::vector<uint8_t>(8));
    ASSERT_EQ(ozm_nn_tensor_util::broadcast(*col, *plane), 0u);
    EXPECT_EQ(as<uint16_t>(*plane), (std::vector<uint16_t>{7, 7, 9, 9}));

    EXPECT_TRUE(ozm_nn_tensor_util::can_broadcast(*src, *dst));
    // The relation has a direction: going back would have to shrink a height of 2 and a width of 3
    // to 1.
    EXPECT_FALSE(ozm_nn_tensor_util::can_broadcast(*dst, *src));
}

TEST(tensor_util_ops, BroadcastRefusals) {
    // A height of 2 against 3 is neither equal nor 1, so it cannot be repeated to fit.
    tensor_ptr src = make(OZM_NN_DATA_UINT8, {1, 2, 1, 4}, ozm_nn_quant(), std::vector<uint8_t>(8, 1));
    tensor_ptr dst = make(OZM_NN_DATA_UINT8, {1, 3, 1, 4}, ozm_nn_quant(), std::vector<uint8_t>(12));
    EXPECT_EQ(wyx_test::logged([&] { EXPECT_EQ(ozm_nn_tensor_util::broadcast(*src, *dst), 2u); }),
              "--Source shape cannot be broadcasted to destination! \n\n");
    tensor_ptr planar = make(OZM_NN_DATA_UINT8, {1, 3, 1, 4}, ozm_nn_quant(), std::vector<uint8_t>(12));
    // Width, height, depth, batch from the inside out. The heights still disagree here, yet the
    // expected message is the one about layouts, so the order of the two checks is part of what is
    // tested.
    planar->storage().layout = {{2, 0, 1, 1}, {1, 0, 3, 3}, {3, 0, 4, 4}, {0, 0, 1, 1}};
    EXPECT_EQ(wyx_test::logged([&] { EXPECT_EQ(ozm_nn_tensor_util::broadcast(*src, *planar), 2u); }),
              "--Tensors do not have the same layout! \n\n");
    // A source whose storage is shorter than its layout.
    tensor_ptr small = make(OZM_NN_DATA_UINT8, {1, 1, 1, 4}, ozm_nn_quant(), {1, 2});
    EXPECT_EQ(ozm_nn_tensor_util::broadcast(*small, *dst), 5u);
    // The zeros show that a short source is refused before even the two bytes it does have are
    // copied.
    EXPECT_EQ(bytes_of(*dst), std::vector<uint8_t>(12, 0));
    tensor_ptr wide = make(OZM_NN_DATA_UINT16, {1, 1, 1, 4}, ozm_nn_quant(), std::vector<uint8_t>(8));
    EXPECT_EQ(ozm_nn_tensor_util::broadcast(*wide, *dst), 2u);
}

TEST(tensor_util_ops, QuantizeTensorKeepsTheRecordOfItsBytes) {
    // With a range of -1 to 3 over codes 0 to 255, a step is about 4 / 255 = 0.0157, and real
    // values come back as scale x (code + offset). The comparison below allows one step, since
    // rounding the offset and the code can both move a value.
    tensor_ptr t = floats({1, 1, 1, 3}, {-1.0f, 0.0f, 3.0f});
    ASSERT_EQ(ozm_nn_tensor_util::quantize_tensor(*t, OZM_NN_QUANT_TF8), 0u);
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_UINT8);
    const ozm_nn_quant& q = t->quantization();
    EXPECT_EQ(q.type, OZM_NN_QUANT_TF8);
    EXPECT_FALSE(q.is_signed);
    EXPECT_EQ(q.min, -1.0f);
    EXPECT_EQ(q.max, 3.0f);
    EXPECT_EQ(q.qmin, 0);
    EXPECT_EQ(q.qmax, 255);
    const std::vector<uint8_t> bytes = bytes_of(*t);
    ASSERT_EQ(bytes.size(), 3u);
    const float expected[] = {-1.0f, 0.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(q.scale * static_cast<float>(bytes[i] + q.offset), expected[i], q.scale) << i;
    }
    EXPECT_TRUE(t->data_ownership());

    // A tensor that is already 8-bit returns success with its byte untouched, so a status of 0
    // does not mean that anything was quantised.
    tensor_ptr u8 = make(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, ozm_nn_quant(), {5});
    EXPECT_EQ(ozm_nn_tensor_util::quantize_tensor(*u8, OZM_NN_QUANT_TF8), 0u);
    EXPECT_EQ(bytes_of(*u8), std::vector<uint8_t>{5});
    tensor_ptr bad_kind = floats({1, 1, 1, 2}, {0.0f, 1.0f});
    EXPECT_EQ(ozm_nn_tensor_util::quantize_tensor(*bad_kind, OZM_NN_QUANT_TF8_PER_CHAN), 5u);
    EXPECT_EQ(bad_kind->data_type(), OZM_NN_DATA_FLOAT32);
    tensor_ptr no_data(new ozm_nn_tensor_base("t", OZM_NN_DATA_FLOAT32, {1, 1, 1, 1}, ozm_nn_quant()));
    EXPECT_EQ(ozm_nn_tensor_util::quantize_tensor(*no_data, OZM_NN_QUANT_TF8), 5u);
}

TEST(tensor_util_ops, MinMaxOfStoredValues) {
    int lo = -1, hi = -1;
    // 200 and, in 16 bits, 40000 lie above the signed limits of 127 and 32767, so a signed read
    // would give the wrong extremes.
    tensor_ptr u8 = make(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, ozm_nn_quant(), {7, 3, 200});
    EXPECT_EQ(ozm_nn_tensor_util::get_min_max(*u8, lo, hi), 0u);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 200);
    tensor_ptr u16 = make(OZM_NN_DATA_UINT16, {1, 1, 1, 2}, ozm_nn_quant(), raw(std::vector<uint16_t>{900, 40000}));
    EXPECT_EQ(ozm_nn_tensor_util::get_min_max(*u16, lo, hi), 0u);
    EXPECT_EQ(lo, 900);
    EXPECT_EQ(hi, 40000);
    tensor_ptr s8 = make(OZM_NN_DATA_INT8, {1, 1, 1, 1}, ozm_nn_quant(), {1});
    EXPECT_EQ(ozm_nn_tensor_util::get_min_max(*s8, lo, hi), 2u);
}

TEST(tensor_util_ops, SingleValueInEachKind) {
    // The value is matched as a stored code: 0 with offset -128 is code 128, 3 at scale 0.5 is
    // code 6, and -10 at scale 1/128 is -1280, which saturates to 0. Status 5 covers both an
    // element that differs and a tensor that cannot be judged, so it does not tell these apart.
    const struct {
        const char* what;
        ozm_nn_quant q;
        ozm_nn_data_type type;
        std::vector<uint8_t> bytes;
        float value;
        uint32_t status;
    } cases[] = {
        {"TF8 zero", ozm_nn_quant(OZM_NN_QUANT_TF8, -1, 1, false, -128, 1.0f / 128, false), OZM_NN_DATA_UINT8,
         {128, 128}, 0.0f, 0},
        {"TF8 negative saturates to 0", ozm_nn_quant(OZM_NN_QUANT_TF8, -1, 1, false, 0, 1.0f / 128, false),
         OZM_NN_DATA_UINT8, {0, 0}, -10.0f, 0},
        {"TF8 differs", ozm_nn_quant(OZM_NN_QUANT_TF8, -1, 1, false, -128, 1.0f / 128, false), OZM_NN_DATA_UINT8,
         {128, 127}, 0.0f, 5},
        {"TF16", ozm_nn_quant(OZM_NN_QUANT_TF16, -1, 1, false, 0, 0.5f, false), OZM_NN_DATA_UINT16,
         raw(std::vector<uint16_t>{6, 6}), 3.0f, 0},
        {"float", ozm_nn_quant(), OZM_NN_DATA_FLOAT32, raw(std::vector<float>{0.25f, 0.25f}), 0.25f, 0},
        {"float differs", ozm_nn_quant(), OZM_NN_DATA_FLOAT32, raw(std::vector<float>{0.25f, 0.5f}), 0.25f, 5},
        {"per-channel", ozm_nn_quant(OZM_NN_QUANT_TF8_PER_CHAN, -1, 1, false, 0, 1.0f, false), OZM_NN_DATA_UINT8,
         {0, 0}, 0.0f, 5},
        {"storage shorter than the layout", ozm_nn_quant(), OZM_NN_DATA_FLOAT32, raw(std::vector<float>{0.0f}),
         0.0f, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tensor_ptr t = make(c.type, {1, 1, 1, 2}, c.q, c.bytes);
        EXPECT_EQ(ozm_nn_tensor_util::is_tensor_single_value(t.get(), c.value), c.status);
    }
    EXPECT_EQ(ozm_nn_tensor_util::is_tensor_single_value(nullptr, 0.0f), 5u);
    // A batch of 0 leaves no elements to compare, so the answer is yes even though the stored
    // bytes are 0.0 and 3.0 was asked for.
    tensor_ptr none = make(OZM_NN_DATA_FLOAT32, {0, 1, 1, 1}, ozm_nn_quant(), {0, 0, 0, 0});
    EXPECT_EQ(ozm_nn_tensor_util::is_tensor_single_value(none.get(), 3.0f), 0u);
}

TEST(tensor_util_ops, Saturate) {
    EXPECT_EQ(ozm_nn_tensor_util::saturate(300, 0, 255), 255);
    EXPECT_EQ(ozm_nn_tensor_util::saturate(-5, 0, 255), 0);
    EXPECT_EQ(ozm_nn_tensor_util::saturate(17, 0, 255), 17);
}

}  // namespace
