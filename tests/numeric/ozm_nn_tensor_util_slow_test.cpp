/*
 * Runs the element-by-element converter on tensors small enough to predict their output bytes. A
 * table of single-element conversions covers the arithmetic between types, and two further tests
 * vary layouts and shapes. Real values follow scale x (code + offset) and are stored in the
 * destination's own type. Refusals return 5, and the tests then also look at the destination,
 * because an error found midway leaves earlier elements written.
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

namespace {

using wyx_test::as;
using wyx_test::bytes_of;
using wyx_test::dense;
using wyx_test::raw;
using wyx_test::set_bytes;

using tensor_ptr = std::unique_ptr<ozm_nn_tensor_base>;

// Only scale and offset vary between cases. The range stays at 0 to 1 whatever the scale implies,
// and a real value of 400 in the table shows that it does not limit what is converted.
ozm_nn_quant tf(float scale, int32_t offset) {
    return ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, offset, scale, false);
}

tensor_ptr make(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape, const ozm_nn_quant& q,
                ozm_nn_data_layout layout, const std::vector<uint8_t>& bytes) {
    tensor_ptr t(new ozm_nn_tensor_base("t", type, shape, q));
    t->storage().layout = std::move(layout);
    set_bytes(*t, bytes);
    return t;
}

// One element along all four dimensions, so the cases test the value conversion without depending
// on element order.
const ozm_nn_data_layout kOne = dense({{3, 1}, {2, 1}, {1, 1}, {0, 1}});

// For status 0, expected is the converted element. For a refusal it is also the destination's
// starting content, so the same comparison shows that nothing changed.
struct scalar_case {
    const char* what;
    ozm_nn_data_type src_type;
    ozm_nn_quant src_q;
    std::vector<uint8_t> src;
    ozm_nn_data_type dst_type;
    ozm_nn_quant dst_q;
    uint32_t status;
    std::vector<uint8_t> expected;
};

TEST(tensor_util_slow, ElementsAreRequantisedWithoutClamping) {
    // Results are cut to the destination's width: 200 x 2 = 400 keeps 400 - 256 = 144. Halves
    // round away from zero, so 1.25 / 0.5 = 2.5 gives 3 and -0.25 / 0.5 = -0.5 gives -1, stored as
    // 255. The int32 case adds the offset before scaling: 3 x (-2 + 1) = -3.
    const scalar_case cases[] = {
        {"u8 doubled keeps the low byte", OZM_NN_DATA_UINT8, tf(2.0f, 0), {200}, OZM_NN_DATA_UINT8,
         tf(1.0f, 0), 0, {144}},
        {"u8 dequantised", OZM_NN_DATA_UINT8, tf(0.5f, -128), {130}, OZM_NN_DATA_FLOAT32,
         ozm_nn_quant(), 0, raw(std::vector<float>{1.0f})},
        {"float halfway rounds up", OZM_NN_DATA_FLOAT32, ozm_nn_quant(), raw(std::vector<float>{1.25f}),
         OZM_NN_DATA_UINT8, tf(0.5f, 0), 0, {3}},
        {"float below zero wraps", OZM_NN_DATA_FLOAT32, ozm_nn_quant(), raw(std::vector<float>{-0.25f}),
         OZM_NN_DATA_UINT8, tf(0.5f, 0), 0, {255}},
        {"u8 into s8", OZM_NN_DATA_UINT8, tf(1.0f, 0), {130}, OZM_NN_DATA_INT8, tf(1.0f, 0), 0, {130}},
        {"u16 into u8", OZM_NN_DATA_UINT16, tf(1.0f, 0), {0x2C, 0x01}, OZM_NN_DATA_UINT8, tf(1.0f, 0), 0,
         {0x2C}},
        {"int32 into int32", OZM_NN_DATA_INT32, tf(3.0f, 1), raw(std::vector<int32_t>{-2}),
         OZM_NN_DATA_INT32, tf(1.0f, 0), 0, raw(std::vector<int32_t>{-3})},
        {"int8 has no converter", OZM_NN_DATA_INT8, tf(1.0f, 0), {1}, OZM_NN_DATA_FLOAT32,
         ozm_nn_quant(), 5, raw(std::vector<float>{7.0f})},
        {"incomplete source", OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, NAN, 1.0f, false, 0, 1.0f, false),
         {1}, OZM_NN_DATA_UINT8, tf(1.0f, 0), 5, {9}},
        {"zero destination scale", OZM_NN_DATA_UINT8, tf(1.0f, 0), {1}, OZM_NN_DATA_UINT8, tf(0.0f, 0), 5,
         {9}},
    };
    for (const scalar_case& c : cases) {
        SCOPED_TRACE(c.what);
        tensor_ptr src = make(c.src_type, {1, 1, 1, 1}, c.src_q, kOne, c.src);
        // The filler 9 appears in no successful result, so a conversion that returned 0 without
        // writing would fail.
        const std::vector<uint8_t> before =
            c.status == 0 ? std::vector<uint8_t>(c.expected.size(), 9) : c.expected;
        tensor_ptr dst = make(c.dst_type, {1, 1, 1, 1}, c.dst_q, kOne, before);
        EXPECT_EQ(ozm_nn_tensor_util::convert_4d_slow(*src, *dst), c.status);
        EXPECT_EQ(bytes_of(*dst), c.expected);
    }
}

TEST(tensor_util_slow, FloatCopyBetweenLayoutsTransposes) {
    // [1, 2, 3, 1] stored depth innermost, copied into planar order.
    const ozm_nn_tensor_shape shape = {1, 2, 3, 1};
    // With a depth of 1 both orders walk width inside height, so the bytes keep their sequence
    // despite the different layouts.
    const std::vector<float> values = {1, 2, 3, 4, 5, 6};
    tensor_ptr src = make(OZM_NN_DATA_FLOAT32, shape, ozm_nn_quant(),
                          dense({{3, 1}, {2, 3}, {1, 2}, {0, 1}}), raw(values));
    tensor_ptr dst = make(OZM_NN_DATA_FLOAT32, shape, ozm_nn_quant(),
                          dense({{2, 3}, {1, 2}, {3, 1}, {0, 1}}), std::vector<uint8_t>(24));
    ASSERT_EQ(ozm_nn_tensor_util::convert_4d_slow(*src, *dst), 0u);
    EXPECT_EQ(as<float>(*dst), values);

    // Depth 2 innermost against width innermost: a real transpose.
    const ozm_nn_tensor_shape s2 = {1, 1, 2, 2};
    // Stored as w0 d0, w0 d1, w1 d0, w1 d1 = 1, 2, 3, 4. With width innermost the order becomes w0
    // d0, w1 d0, w0 d1, w1 d1, which reads 1, 3, 2, 4.
    tensor_ptr a = make(OZM_NN_DATA_FLOAT32, s2, ozm_nn_quant(), dense({{3, 2}, {2, 2}, {1, 1}, {0, 1}}),
                        raw(std::vector<float>{1, 2, 3, 4}));
    tensor_ptr b = make(OZM_NN_DATA_FLOAT32, s2, ozm_nn_quant(), dense({{2, 2}, {1, 1}, {3, 2}, {0, 1}}),
                        std::vector<uint8_t>(16));
    ASSERT_EQ(ozm_nn_tensor_util::convert_4d_slow(*a, *b), 0u);
    EXPECT_EQ(as<float>(*b), (std::vector<float>{1, 3, 2, 4}));
}

TEST(tensor_util_slow, RefusesMismatchedShapesAndLayouts) {
    tensor_ptr src = make(OZM_NN_DATA_UINT8, {1, 2, 2, 3}, tf(1.0f, 0),
                          dense({{3, 3}, {2, 2}, {1, 2}, {0, 1}}), std::vector<uint8_t>(12, 1));
    // Both shapes hold 12 elements and only width and depth are exchanged, so matching totals are
    // not enough to be accepted.
    tensor_ptr other = make(OZM_NN_DATA_UINT8, {1, 2, 3, 2}, tf(1.0f, 0),
                            dense({{3, 2}, {2, 3}, {1, 2}, {0, 1}}), std::vector<uint8_t>(12, 9));
    EXPECT_EQ(ozm_nn_tensor_util::convert_4d_slow(*src, *other), 5u);
    EXPECT_EQ(bytes_of(*other), std::vector<uint8_t>(12, 9));

    // The batch entry is left out. A batch of 1 would not move any element, but a layout of three
    // entries is still refused.
    tensor_ptr three = make(OZM_NN_DATA_UINT8, {1, 2, 2, 3}, tf(1.0f, 0),
                            dense({{3, 3}, {2, 2}, {1, 2}}), std::vector<uint8_t>(12, 9));
    EXPECT_EQ(ozm_nn_tensor_util::convert_4d_slow(*src, *three), 5u);
    EXPECT_EQ(bytes_of(*three), std::vector<uint8_t>(12, 9));

    // The destination's layout holds fewer depths than the shape says.
    tensor_ptr narrow = make(OZM_NN_DATA_UINT8, {1, 2, 2, 3}, tf(1.0f, 0),
                             dense({{3, 2}, {2, 2}, {1, 2}, {0, 1}}), std::vector<uint8_t>(8, 9));
    EXPECT_EQ(ozm_nn_tensor_util::convert_4d_slow(*src, *narrow), 5u);
    EXPECT_EQ(bytes_of(*narrow)[0], 1);  // elements before the refused one stay written
}

}  // namespace
