/*
 * Checks the typed accessor that turns batch, height, width and depth into a pointer into a
 * tensor's storage. A tensor is bound first with set_tensor, and ptr and float_val then work from
 * its layout, whose entries give dimension, start, valid count and extent, innermost first.
 * Positions outside the valid counts or the storage bytes give null, or NaN for float_val. The
 * cases cover plain, padded and 32-deep block layouts, refused tensors, offsets too large for 64
 * bits, and conversion to real values.
 */
#include "graph/ozm_nn_tensor_accessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "graph/ozm_nn_tensor_base.h"

namespace {

// A tensor over a zeroed buffer with the given layout entries (innermost
// first); the tensor owns the buffer.
std::unique_ptr<ozm_nn_tensor_base> make_tensor(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                                                const ozm_nn_data_layout& layout, uint32_t offset = 0) {
    auto t = std::make_unique<ozm_nn_tensor_base>("t", type, shape, ozm_nn_quant());
    // The buffer is sized from the layout's extents, not from the shape, so it has room for
    // padding.
    uint64_t positions = 1;
    for (const ozm_nn_layout_per_dim& e : layout) positions *= e.extent;
    const uint32_t bytes = static_cast<uint32_t>(positions * t->element_size());
    // The offset bytes lie in front of the first element and are not included in the storage size.
    t->storage().data = new uint8_t[bytes + offset]();
    t->storage().offset = offset;
    t->storage().size = bytes;
    t->storage().layout = layout;
    t->set_data_ownership(true);
    return t;
}

// Depth 3, width 4, height 2, batch 1, no padding.
const ozm_nn_data_layout plain_layout = {{3, 0, 3, 3}, {2, 0, 4, 4}, {1, 0, 2, 2}, {0, 0, 1, 1}};

template <typename T>
void check_reads_and_writes_every_element(ozm_nn_data_type type) {
    // An offset of 8 is a multiple of every element size used, so the typed base pointer stays
    // aligned.
    auto t = make_tensor(type, {1, 2, 4, 3}, plain_layout, 8);
    ozm_nn_tensor_accessor<T> acc;
    ASSERT_EQ(acc.set_tensor(t.get()), 0u);
    T* base = reinterpret_cast<T*>(t->storage().data + 8);
    for (uint32_t h = 0; h < 2; ++h)
        for (uint32_t w = 0; w < 4; ++w)
            for (uint32_t d = 0; d < 3; ++d) {
                T* p = acc.ptr(0, h, w, d);
                // Depth is innermost, so a step in width skips 3 elements and a step in height 3 *
                // 4 = 12.
                ASSERT_EQ(p, base + d + 3 * w + 12 * h);
                *p = static_cast<T>(d + 3 * w + 12 * h);
            }
    // Reads back through the raw pointer: if two positions shared an element, some value here
    // would be wrong.
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(base[i], static_cast<T>(i)) << "element " << i;
    }
    // One past the end in each dimension must give null, not the start of the next row or column.
    EXPECT_EQ(acc.ptr(0, 2, 0, 0), nullptr);
    EXPECT_EQ(acc.ptr(1, 0, 0, 0), nullptr);
    EXPECT_EQ(acc.ptr(0, 0, 4, 0), nullptr);
    EXPECT_EQ(acc.ptr(0, 0, 0, 3), nullptr);
}

TEST(ozm_nn_tensor_accessor, reads_and_writes_every_element_type) {
    check_reads_and_writes_every_element<unsigned char>(OZM_NN_DATA_UINT8);
    check_reads_and_writes_every_element<unsigned short>(OZM_NN_DATA_UINT16);
    check_reads_and_writes_every_element<unsigned int>(OZM_NN_DATA_UINT32);
    check_reads_and_writes_every_element<signed char>(OZM_NN_DATA_INT8);
    check_reads_and_writes_every_element<short>(OZM_NN_DATA_INT16);
    check_reads_and_writes_every_element<int>(OZM_NN_DATA_INT32);
    check_reads_and_writes_every_element<float>(OZM_NN_DATA_FLOAT32);
}

TEST(ozm_nn_tensor_accessor, example_offsets_and_padding) {
    auto t = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, plain_layout);
    ozm_nn_tensor_accessor<unsigned char> acc;
    ASSERT_EQ(acc.set_tensor(t.get()), 0u);
    // 1 + 2 * 3 + 1 * 12 = 19.
    EXPECT_EQ(acc.ptr(0, 1, 2, 1), t->storage().data + 19);

    // Depth has 3 valid elements in an extent of 5, starting at 1, so depth 0 lies one byte in.
    auto padded = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, {{3, 1, 3, 5}, {2, 0, 4, 4}, {1, 0, 2, 2}, {0, 0, 1, 1}});
    ASSERT_EQ(acc.set_tensor(padded.get()), 0u);
    EXPECT_EQ(acc.ptr(0, 0, 0, 0), padded->storage().data + 1);
    // Depth 3 would land on element 4, which is inside the extent but is padding, so the valid
    // count decides.
    EXPECT_EQ(acc.ptr(0, 0, 0, 3), nullptr);
}

// Depth appears twice in this layout: 32 lanes innermost, and 2 blocks between width and height.
// With W = 3, a step in width is 32 bytes, a block 96 and a row 192. There is no batch entry, so
// batch 5 is accepted and adds nothing.
TEST(ozm_nn_tensor_accessor, depth32_layout_ignores_the_batch) {
    const uint32_t W = 3, H = 2;
    auto t = make_tensor(OZM_NN_DATA_UINT8, {1, int(H), int(W), 40},
                         {{3, 0, 32, 32}, {2, 0, W, W}, {3, 0, 2, 2}, {1, 0, H, H}});
    ozm_nn_tensor_accessor<unsigned char> acc;
    ASSERT_EQ(acc.set_tensor(t.get()), 0u);
    // Depth 33 is lane 1 of block 1, so the offset is 1 + 64 + 96 + 192 = 353, within the buffer's
    // 384 bytes.
    const uint32_t h = 1, w = 2;
    // block 1, lane 1
    EXPECT_EQ(acc.ptr(5, h, w, 33), t->storage().data + 1 + 32 * w + 32 * W * 1 + 64 * W * h);
    // Two blocks of 32 lanes end at depth 63.
    EXPECT_EQ(acc.ptr(0, h, w, 64), nullptr);
    EXPECT_EQ(acc.ptr(0, H, 0, 0), nullptr);
}

TEST(ozm_nn_tensor_accessor, refuses_what_it_cannot_bind_and_keeps_the_binding) {
    auto good = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, plain_layout);
    // Lacks the batch entry without being the 32-deep form, which has four entries as well.
    auto three = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, {{3, 0, 3, 3}, {2, 0, 4, 4}, {1, 0, 2, 2}});
    // Depth appears twice and width is missing.
    auto twice = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, {{3, 0, 3, 3}, {3, 0, 4, 4}, {1, 0, 2, 2}, {0, 0, 1, 1}});
    // Dimension 7 does not exist.
    auto alien = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, {{7, 0, 3, 3}, {2, 0, 4, 4}, {1, 0, 2, 2}, {0, 0, 1, 1}});
    auto no_data = std::make_unique<ozm_nn_tensor_base>("n", OZM_NN_DATA_UINT8, ozm_nn_tensor_shape{1, 2, 4, 3},
                                                        ozm_nn_quant());
    no_data->storage().layout = plain_layout;

    ozm_nn_tensor_accessor<unsigned char> acc;
    EXPECT_EQ(acc.ptr(0, 0, 0, 0), nullptr);  // unbound
    ASSERT_EQ(acc.set_tensor(good.get()), 0u);
    // Each refusal must leave the earlier binding in use, which the pointer to byte 19 of the good
    // tensor shows.
    for (ozm_nn_tensor* bad : {static_cast<ozm_nn_tensor*>(nullptr), static_cast<ozm_nn_tensor*>(three.get()),
                               static_cast<ozm_nn_tensor*>(twice.get()), static_cast<ozm_nn_tensor*>(alien.get()),
                               static_cast<ozm_nn_tensor*>(no_data.get())}) {
        // Capture starts before the call and ends when the text is fetched, so each round sees
        // just its own message.
        testing::internal::CaptureStdout();
        EXPECT_EQ(acc.set_tensor(bad), 5u);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Invalid tensor or tensor layout."), std::string::npos);
        EXPECT_EQ(acc.ptr(0, 1, 2, 1), good->storage().data + 19);
    }
}

TEST(ozm_nn_tensor_accessor, never_reaches_past_the_bytes_of_the_storage) {
    // A layout larger than its storage, and an element type wider than the
    // tensor's: both stay inside the bytes.
    auto short_storage = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, plain_layout);
    // The buffer itself still has 24 bytes; just the recorded size shrinks, and that size is what
    // must limit access.
    short_storage->storage().size = 10;
    ozm_nn_tensor_accessor<unsigned char> acc;
    ASSERT_EQ(acc.set_tensor(short_storage.get()), 0u);
    EXPECT_NE(acc.ptr(0, 0, 3, 0), nullptr);  // offset 9
    EXPECT_EQ(acc.ptr(0, 0, 3, 1), nullptr);  // offset 10

    auto bytes = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, plain_layout);
    ozm_nn_tensor_accessor<float> wide;
    // Binding does not compare element types. Offsets count in floats here, so the 24 bytes hold
    // offsets 0 to 5.
    ASSERT_EQ(wide.set_tensor(bytes.get()), 0u);
    EXPECT_NE(wide.ptr(0, 0, 1, 2), nullptr);  // offset 5, bytes 20..23
    EXPECT_EQ(wide.ptr(0, 0, 2, 0), nullptr);  // offset 6 would read bytes 24..27

    // Extents whose products pass 2^64 (a layout read from a file): the
    // position (0, 1, 2, 1) lies far outside the four bytes, although its
    // offset taken modulo 2^64 would be 0.
    const uint32_t huge = 0xFFFFFFFFu;
    auto wrapping = std::make_unique<ozm_nn_tensor_base>("w", OZM_NN_DATA_UINT8, ozm_nn_tensor_shape{2, 3, 2, 1},
                                                         ozm_nn_quant());
    wrapping->storage().data = new uint8_t[4]();
    wrapping->storage().size = 4;
    wrapping->storage().layout = {{3, 0, 1, huge}, {2, 0, 2, huge}, {1, 0, 3, huge}, {0, 0, 2, 2}};
    wrapping->set_data_ownership(true);
    ASSERT_EQ(acc.set_tensor(wrapping.get()), 0u);
    // Binding accepts this layout, and the first element, which lies inside the bytes, stays
    // reachable.
    EXPECT_EQ(acc.ptr(0, 0, 0, 0), wrapping->storage().data);
    // With M = 2^32 - 1 the offset is M + 2M^2 + M^3 = M(M + 1)^2, a multiple of 2^64. A check
    // made after the sum had wrapped would see 0 and let it through.
    EXPECT_EQ(acc.ptr(1, 2, 1, 0), nullptr);
    // This offset is M itself: nothing wraps, but it is far beyond four bytes.
    EXPECT_EQ(acc.ptr(0, 0, 1, 0), nullptr);
}

TEST(ozm_nn_tensor_accessor, float_values) {
    auto u8 = make_tensor(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, {{3, 0, 1, 1}, {2, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}});
    u8->storage().data[0] = 200;
    u8->quantization().offset = -128;
    u8->quantization().scale = 0.5f;
    ozm_nn_tensor_accessor<unsigned char> acc;
    ASSERT_EQ(acc.set_tensor(u8.get()), 0u);
    // The offset is added before scaling: (200 - 128) * 0.5 = 36.
    EXPECT_EQ(acc.float_val(0, 0, 0, 0), 36.0f);
    // Height 1 is out of range, and NaN tells that apart from any stored value.
    EXPECT_TRUE(std::isnan(acc.float_val(0, 1, 0, 0)));

    auto f = make_tensor(OZM_NN_DATA_FLOAT32, {1, 1, 1, 1}, {{3, 0, 1, 1}, {2, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}});
    const float stored = -2.75f;
    std::memcpy(f->storage().data, &stored, 4);
    // A float element is returned as stored; if the scale were applied, the result would be -8.25.
    f->quantization().scale = 3.0f;
    ozm_nn_tensor_accessor<float> facc;
    ASSERT_EQ(facc.set_tensor(f.get()), 0u);
    EXPECT_EQ(facc.float_val(0, 0, 0, 0), -2.75f);

    const ozm_nn_quant q = [] {
        ozm_nn_quant r;
        r.offset = 1;
        r.scale = 1.0f;
        return r;
    }();
    EXPECT_EQ(ozm_nn_tensor_accessor<signed char>::real_value(-3, q), -2.0f);
    EXPECT_EQ(ozm_nn_tensor_accessor<short>::real_value(-300, q), -299.0f);
    // The sum is formed in 32 unsigned bits before it becomes a float, so 0xFFFFFFFF + 1 is 0.
    EXPECT_EQ(ozm_nn_tensor_accessor<unsigned int>::real_value(0xFFFFFFFFu, q), 0.0f);  // wraps, unsigned
    EXPECT_EQ(ozm_nn_tensor_accessor<int>::real_value(-1, q), 0.0f);
    // A 16-bit value is widened before the offset is added, so 65535 + 1 does not wrap to 0.
    EXPECT_EQ(ozm_nn_tensor_accessor<unsigned short>::real_value(65535, q), 65536.0f);
}

}  // namespace
