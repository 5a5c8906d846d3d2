/*
 * Runs small hand-built tensors through ozm_nn_tensor_util::convert and compares the destination,
 * as bytes or typed values, with worked results. make builds a tensor from a type, shape,
 * quantisation record, layout and raw bytes; make_dst does the same with kUntouched in the whole
 * buffer, so unwritten bytes show up. The tests go through the conversion steps in order, reaching
 * each by varying element types, quantisation and the number and order of layout entries. A status
 * of 0 means converted; 1, 2 and 5 are refusals, and the last test checks that these leave bytes
 * and range minimum alone.
 */
#include "numeric/ozm_nn_tensor_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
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

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Refusal and partial-write checks rely on this marker. A new expected value should differ from
// it, or a byte that was never written would pass as correct.
constexpr uint8_t kUntouched = 0xEE;

using tensor_ptr = std::unique_ptr<ozm_nn_tensor_base>;

// A per-tensor record with the given scale and offset over an arbitrary
// but set real range.
ozm_nn_quant tf(ozm_nn_quant_type kind, bool is_signed, float scale, int32_t offset,
                bool symmetric = false) {
    // Stored values map to reals as (q + offset) * scale, so an unsigned byte tensor whose zero
    // sits at 128 takes offset -128.
    return ozm_nn_quant(kind, -1.0f, 1.0f, is_signed, offset, scale, symmetric);
}

ozm_nn_quant none() {
    ozm_nn_quant q;
    return q;
}

ozm_nn_quant per_channel(std::vector<std::pair<float, int32_t>> channels) {
    // Expected results below follow the entries, not the record's own scale of 1 and offset of 0.
    // per_channel and per_channel_range grow together, one range for each entry.
    ozm_nn_quant q(OZM_NN_QUANT_TF8_PER_CHAN, -1.0f, 1.0f, true, 0, 1.0f, false);
    for (const auto& c : channels) {
        ozm_nn_quant_tf entry;
        entry.scale = c.first;
        entry.offset = c.second;
        entry.qmin = -128;
        entry.qmax = 127;
        q.per_channel.push_back(entry);
        q.per_channel_range.push_back({-1.0f, 1.0f});
    }
    return q;
}

// The byte count is independent of shape and layout, which lets the refusal cases build buffers
// that are too short for the layout they carry.
tensor_ptr make(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape, const ozm_nn_quant& q,
                ozm_nn_data_layout layout, const std::vector<uint8_t>& bytes) {
    tensor_ptr t(new ozm_nn_tensor_base("t", type, shape, q));
    t->storage().layout = std::move(layout);
    set_bytes(*t, bytes);
    return t;
}

// A destination whose bytes all start as kUntouched.
tensor_ptr make_dst(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape, const ozm_nn_quant& q,
                    ozm_nn_data_layout layout, size_t bytes) {
    return make(type, shape, q, std::move(layout), std::vector<uint8_t>(bytes, kUntouched));
}

// Values equal positions modulo 256, so an expected byte names the source position it came from.
std::vector<uint8_t> iota_bytes(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(i);
    }
    return out;
}

TEST(tensor_util_layout, LayoutTypesNameTheirIds) {
    // Entries run from innermost to outermost: NHWD, where depth varies fastest, is depth, width,
    // height, batch, and DWHN is the reverse. In the numeric ids used throughout, 0 is batch, 1
    // height, 2 width and 3 depth.
    EXPECT_EQ(ozm_nn_tensor_util::get_tensor_layout(OZM_NN_TENSOR_LAYOUT_DWHN),
              (ozm_nn_tensor_layout{OZM_NN_DIM_BATCH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_WIDTH,
                                    OZM_NN_DIM_DEPTH}));
    EXPECT_EQ(ozm_nn_tensor_util::get_tensor_layout(OZM_NN_TENSOR_LAYOUT_D32),
              (ozm_nn_tensor_layout{OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH,
                                    OZM_NN_DIM_HEIGHT}));
    EXPECT_TRUE(ozm_nn_tensor_util::get_tensor_layout(OZM_NN_TENSOR_LAYOUT_NONE).empty());

    // The two lookups are not inverses of each other. Batch, height, width, depth is what DWHN
    // yields above, yet as a tensor's layout it is reported as NONE, and so is a layout of three
    // entries.
    const struct {
        ozm_nn_data_layout layout;
        ozm_nn_tensor_layout_type type;
    } cases[] = {
        {dense({{3, 1}, {2, 1}, {1, 1}, {0, 1}}), OZM_NN_TENSOR_LAYOUT_NHWD},
        {dense({{2, 1}, {1, 1}, {3, 1}, {0, 1}}), OZM_NN_TENSOR_LAYOUT_NDHW},
        {dense({{3, 1}, {2, 1}, {3, 1}, {1, 1}}), OZM_NN_TENSOR_LAYOUT_D32},
        {dense({{0, 1}, {1, 1}, {2, 1}, {3, 1}}), OZM_NN_TENSOR_LAYOUT_NONE},
        {dense({{3, 1}, {0, 1}, {2, 1}, {1, 1}}), OZM_NN_TENSOR_LAYOUT_HWND},
        {dense({{0, 1}, {3, 1}, {2, 1}, {1, 1}}), OZM_NN_TENSOR_LAYOUT_HWDN},
        {dense({{3, 1}, {2, 1}, {1, 1}}), OZM_NN_TENSOR_LAYOUT_NONE},
    };
    for (const auto& c : cases) {
        tensor_ptr t = make(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, none(), c.layout, {0});
        EXPECT_EQ(ozm_nn_tensor_util::get_layout_type(*t), c.type);
    }
}

// Step 1: biases into 32-bit integers.
TEST(tensor_util_convert, FloatBiasIntoTf32PadsAndSaturates) {
    // 1e10 / 0.5 = 2e10 lies outside int32. The limits are expected exactly, so the offset must
    // not be taken off after clamping: INT32_MIN - 3 would wrap to a large positive number.
    std::vector<float> values = {0.0f, 1.25f, -1.25f, 2.5f, -2.5f, 1e10f, -1e10f, 3.0f, 0.5f, 7.0f};
    tensor_ptr src = make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 10}, none(), dense({{3, 10}}), raw(values));
    tensor_ptr dst = make_dst(OZM_NN_DATA_INT32, {1, 1, 1, 16}, tf(OZM_NN_QUANT_TF32, true, 0.5f, 3),
                              dense({{3, 16}}), 64);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    // x / 0.5 rounded half away from zero, minus the offset 3; -offset after
    // the source's ten values.
    const std::vector<int32_t> expected = {-3, 0, -6, 2, -8, INT32_MAX, INT32_MIN, 3, -2, 11,
                                           -3, -3, -3, -3, -3, -3};
    EXPECT_EQ(as<int32_t>(*dst), expected);
}

TEST(tensor_util_convert, IntegerBiasesIntoTf32Requantise) {
    // Each value becomes (q + 1) * 0.5 / 0.25: -3 gives -4, 0 gives 2 and 5 gives 12. The fourth
    // slot has no source value and takes the destination's encoding of zero, here 0.
    tensor_ptr s8 = make(OZM_NN_DATA_INT8, {1, 1, 1, 3}, tf(OZM_NN_QUANT_TF8, true, 0.5f, 1),
                         dense({{3, 3}, {2, 1}}), raw(std::vector<int8_t>{-3, 0, 5}));
    tensor_ptr dst = make_dst(OZM_NN_DATA_INT32, {1, 1, 1, 4}, tf(OZM_NN_QUANT_TF32, true, 0.25f, 0),
                              dense({{3, 4}}), 16);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*s8, *dst), 0u);
    EXPECT_EQ(as<int32_t>(*dst), (std::vector<int32_t>{-4, 2, 12, 0}));

    // 1 * 3 / 2 = 1.5 rounds away from zero to 2, where an integer division would give 1.
    tensor_ptr s32 = make(OZM_NN_DATA_INT32, {1, 1, 1, 2}, tf(OZM_NN_QUANT_TF32, true, 3.0f, 0),
                          dense({{3, 2}}), raw(std::vector<int32_t>{1, -2}));
    tensor_ptr d32 = make_dst(OZM_NN_DATA_INT32, {1, 1, 1, 2}, tf(OZM_NN_QUANT_TF32, true, 2.0f, 0),
                              dense({{3, 2}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*s32, *d32), 0u);
    EXPECT_EQ(as<int32_t>(*d32), (std::vector<int32_t>{2, -3}));
}

// Step 2: biases into 16-bit integers.
TEST(tensor_util_convert, BiasesIntoInt16ClampAndPad) {
    // The offset comes off before the clamp to 16 bits: 40000 - 2 still exceeds 32767, so the full
    // limit is stored. 1.25 rounds to 1 and becomes -1. The padding slot holds -2, which decodes
    // as (-2 + 2) * 1 = 0.
    tensor_ptr f = make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), dense({{3, 3}}),
                        raw(std::vector<float>{40000.0f, -40000.0f, 1.25f}));
    tensor_ptr dst = make_dst(OZM_NN_DATA_INT16, {1, 1, 1, 4}, tf(OZM_NN_QUANT_TF16, true, 1.0f, 2),
                              dense({{3, 4}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*f, *dst), 0u);
    EXPECT_EQ(as<int16_t>(*dst), (std::vector<int16_t>{32767, -32768, -1, -2}));

    // The integer path forms the ratio of the scales first: here that gives
    // 1453 where multiplying before dividing would give 1452.
    tensor_ptr ratio_src = make(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, tf(OZM_NN_QUANT_TF8, false, 1.97978425f, 0),
                                dense({{3, 1}}), {168});
    tensor_ptr ratio_dst = make_dst(OZM_NN_DATA_INT16, {1, 1, 1, 1},
                                    tf(OZM_NN_QUANT_TF16, true, 0.228987113f, 0, true), dense({{3, 1}}), 2);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*ratio_src, *ratio_dst), 0u);
    EXPECT_EQ(as<int16_t>(*ratio_dst), std::vector<int16_t>{1453});

    // Zero sits at byte 128: (0 - 128) * 0.5 / 0.25 = -256 and (255 - 128) * 0.5 / 0.25 = 254.
    tensor_ptr u8 = make(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, tf(OZM_NN_QUANT_TF8, false, 0.5f, -128),
                         dense({{3, 3}}), {0, 128, 255});
    tensor_ptr d16 = make_dst(OZM_NN_DATA_INT16, {1, 1, 1, 4},
                              tf(OZM_NN_QUANT_TF16, true, 0.25f, 0, true), dense({{3, 4}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*u8, *d16), 0u);
    EXPECT_EQ(as<int16_t>(*d16), (std::vector<int16_t>{-256, 0, 254, 0}));
}

// Step 3: per-channel weights into one per-tensor quantisation.
struct channel_case {
    const char* what;
    ozm_nn_data_layout layout;
    ozm_nn_tensor_shape shape;
    std::vector<int8_t> expected;
};

TEST(tensor_util_convert, PerChannelWeightsFollowTheChannelOfEachLayout) {
    // Two channels of scale 1 and 2, destination scale 1: channel 1 doubles.
    const std::vector<int8_t> src_values = {1, 2, 3, 4, 5, 6};
    // The channel of a weight is its batch index. With batch innermost the channels alternate, so
    // the second, fourth and sixth values double; with three depth values inside each batch, the
    // last three double.
    const channel_case cases[] = {
        {"batch innermost", dense({{0, 2}, {3, 3}, {2, 1}, {1, 1}}), {2, 1, 1, 3},
         {1, 4, 3, 8, 5, 12}},
        {"depth groups inside batch", dense({{3, 3}, {0, 2}, {2, 1}, {1, 1}}), {2, 1, 1, 3},
         {1, 2, 3, 8, 10, 12}},
        {"batch outermost", dense({{3, 3}, {2, 1}, {1, 1}, {0, 2}}), {2, 1, 1, 3},
         {1, 2, 3, 8, 10, 12}},
    };
    for (const channel_case& c : cases) {
        SCOPED_TRACE(c.what);
        tensor_ptr src = make(OZM_NN_DATA_INT8, c.shape, per_channel({{1.0f, 0}, {2.0f, 0}}),
                              c.layout, raw(src_values));
        tensor_ptr dst = make_dst(OZM_NN_DATA_INT8, c.shape, tf(OZM_NN_QUANT_TF8, true, 1.0f, 0),
                                  c.layout, 6);
        ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
        EXPECT_EQ(as<int8_t>(*dst), c.expected);
    }
}

// Step 4: nine-entry tiled weights.
ozm_nn_data_layout nine(std::initializer_list<uint32_t> sizes) {
    ozm_nn_data_layout layout;
    // Innermost first: depth, batch, width, height, depth, width, height, depth, batch. Batch
    // occurs as an inner tile and again as the outermost tile count, so batch 2 with a tile of two
    // goes to tile 1, slot 0. Pass at most nine sizes, one for each id.
    const uint32_t ids[9] = {3, 0, 2, 1, 3, 2, 1, 3, 0};
    uint32_t k = 0;
    for (uint32_t s : sizes) {
        layout.push_back({ids[k++], 0, s, s});
    }
    return layout;
}

TEST(tensor_util_convert, NineEntryCopyPadsBatchesPastTheSource) {
    const ozm_nn_quant q = tf(OZM_NN_QUANT_TF8, false, 1.0f / 128.0f, -128);
    const ozm_nn_tensor_shape shape = {3, 1, 1, 2};
    // Both sources hold weight 2 * n + d for batch n and depth d, in different memory orders, so
    // one expected result serves both.
    const struct {
        const char* what;
        ozm_nn_data_layout src_layout;
        std::vector<uint8_t> src;
    } cases[] = {
        {"depth innermost", dense({{3, 2}, {2, 1}, {1, 1}, {0, 3}}), {0, 1, 2, 3, 4, 5}},
        {"batch innermost", dense({{0, 3}, {3, 2}, {2, 1}, {1, 1}}), {0, 2, 4, 1, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tensor_ptr src = make(OZM_NN_DATA_UINT8, shape, q, c.src_layout, c.src);
        // Depth tile 2, batch tile 2, two batch tiles: batch 3 is padding.
        tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, shape, q, nine({2, 2, 1, 1, 1, 1, 1, 1, 2}), 8);
        ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
        // Three batches fill one and a half tiles of two; the last pair gets 128, the byte that
        // decodes to zero under offset -128.
        EXPECT_EQ(bytes_of(*dst), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 128, 128}));
    }
}

TEST(tensor_util_convert, NineEntryPerChannelRequantisesIntoSymmetricTf16) {
    const ozm_nn_tensor_shape shape = {3, 1, 1, 2};
    // Against the destination scale 0.125 the three channels are multiplied by 4, 8 and 2, so the
    // last pair 5, -6 becomes 10, -12. The fourth batch has no source and is 0.
    tensor_ptr src = make(OZM_NN_DATA_INT8, shape, per_channel({{0.5f, 0}, {1.0f, 0}, {0.25f, 0}}),
                          dense({{3, 2}, {2, 1}, {1, 1}, {0, 3}}),
                          raw(std::vector<int8_t>{1, 2, 3, 4, 5, -6}));
    tensor_ptr dst = make_dst(OZM_NN_DATA_INT16, shape, tf(OZM_NN_QUANT_TF16, true, 0.125f, 0, true),
                              nine({2, 2, 1, 1, 1, 1, 1, 1, 2}), 16);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(as<int16_t>(*dst), (std::vector<int16_t>{4, 8, 24, 32, 10, -12, 0, 0}));

    // A destination range of [-32768, 32767] is not symmetric.
    tensor_ptr asym = make_dst(OZM_NN_DATA_INT16, shape, tf(OZM_NN_QUANT_TF16, true, 0.125f, 0),
                               nine({2, 2, 1, 1, 1, 1, 1, 1, 2}), 16);
    // For these weights a 16-bit destination is taken only when its record is symmetric, and that
    // is decided before the first write.
    EXPECT_EQ(ozm_nn_tensor_util::convert(*src, *asym), 2u);
    EXPECT_EQ(bytes_of(*asym), std::vector<uint8_t>(16, kUntouched));
}

// Step 5: channel-tiled copy of depth-1 weights.
TEST(tensor_util_convert, ChannelTiledCopySplitsTheBatch) {
    const ozm_nn_quant q = tf(OZM_NN_QUANT_TF8, false, 0.5f, -10);
    const ozm_nn_tensor_shape shape = {3, 2, 1, 1};
    // Value n + 3h.
    tensor_ptr src = make(OZM_NN_DATA_UINT8, shape, q, dense({{3, 1}, {0, 3}, {2, 1}, {1, 2}}),
                          iota_bytes(6));
    // The outermost entry counts groups of two batches: 0 and 1 fill the first group, and batch 2
    // shares the second with padding. Height varies inside a group, hence 0 1, 3 4, then 2 and 5,
    // each followed by 10, the encoded zero.
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, shape, q, dense({{0, 2}, {2, 1}, {1, 2}, {0, 2}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(bytes_of(*dst), (std::vector<uint8_t>{0, 1, 3, 4, 2, 10, 5, 10}));
}

// Step 6: into the depth-32 layout.
TEST(tensor_util_convert, Depth32OfFortyChannelsPadsTheSecondBlock) {
    const ozm_nn_tensor_shape shape = {1, 1, 2, 40};
    std::vector<float> values(80);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = 0.5f * static_cast<float>(i);
    }
    tensor_ptr src = make(OZM_NN_DATA_FLOAT32, shape, none(), dense({{3, 40}, {2, 2}, {1, 1}, {0, 1}}),
                          raw(values));
    // Forty channels need two blocks of 32, and each block holds both pixels, which makes 32 * 2 *
    // 2 = 128 bytes. Channels 31 and 32 of one pixel are therefore not adjacent.
    const ozm_nn_data_layout d32 = dense({{3, 32}, {2, 2}, {3, 2}, {1, 1}});
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, shape, tf(OZM_NN_QUANT_TF8, false, 0.5f, -100),
                              d32, 128);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    // Position (block, w, c) holds channel 32 * block + c of pixel w: its
    // value w * 40 + d shifted by 100 and clamped; 100 for the quantised zero.
    std::vector<uint8_t> expected;
    for (int block = 0; block < 2; ++block) {
        for (int w = 0; w < 2; ++w) {
            for (int c = 0; c < 32; ++c) {
                const int d = 32 * block + c;
                expected.push_back(d < 40 ? static_cast<uint8_t>(std::min(w * 40 + d + 100, 255))
                                          : 100);
            }
        }
    }
    EXPECT_EQ(bytes_of(*dst), expected);

    // With equal scale and offset on both sides the bytes pass through unchanged, so the iota
    // values reveal where each channel lands: pixel 1 starts at source byte 40 and goes to
    // destination byte 32.
    tensor_ptr u8 = make(OZM_NN_DATA_UINT8, shape, tf(OZM_NN_QUANT_TF8, false, 1.0f, -7),
                         dense({{3, 40}, {2, 2}, {1, 1}, {0, 1}}), iota_bytes(80));
    tensor_ptr copy = make_dst(OZM_NN_DATA_UINT8, shape, tf(OZM_NN_QUANT_TF8, false, 1.0f, -7), d32, 128);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*u8, *copy), 0u);
    const std::vector<uint8_t> got = bytes_of(*copy);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[32], 40);       // pixel 1, channel 0
    EXPECT_EQ(got[64 + 7], 39);   // block 1, pixel 0, channel 39
    EXPECT_EQ(got[64 + 8], 7);    // past the depth: the pad value
    EXPECT_EQ(got[96 + 7], 79);
}

TEST(tensor_util_convert, HalfwayValuesRoundAwayFromZeroInDoublePrecisionLayouts) {
    // 0.25 / 0.5 is exactly one half. -0.5 goes to -1 and is stored as 127; rounding halves upward
    // would give 128 instead.
    tensor_ptr src = make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 2}, none(), dense({{3, 2}, {2, 1}, {1, 1}, {0, 1}}),
                          raw(std::vector<float>{-0.25f, 0.25f}));
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 2}, tf(OZM_NN_QUANT_TF8, false, 0.5f, -128),
                              dense({{3, 32}, {2, 1}, {3, 1}, {1, 1}}), 32);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(bytes_of(*dst)[0], 127);
    EXPECT_EQ(bytes_of(*dst)[1], 129);
}

// Step 7: padded planar.
TEST(tensor_util_convert, PaddedPlanarFramesEveryPlane) {
    tensor_ptr src = make(OZM_NN_DATA_FLOAT32, {1, 2, 2, 1}, none(), dense({{3, 1}, {2, 2}, {1, 2}, {0, 1}}),
                          raw(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    // An entry is id, start, used size and allocated size. Width and height each hold two values
    // from index 1 in a span of four, which leaves a frame one byte wide, filled with 128, the
    // encoded zero.
    ozm_nn_data_layout planar = {{2, 1, 2, 4}, {1, 1, 2, 4}, {3, 0, 1, 1}};
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, {1, 2, 2, 1}, tf(OZM_NN_QUANT_TF8, false, 1.0f, -128),
                              planar, 16);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(bytes_of(*dst), (std::vector<uint8_t>{128, 128, 128, 128,  //
                                                    128, 129, 130, 128,  //
                                                    128, 131, 132, 128,  //
                                                    128, 128, 128, 128}));
}

// Step 8: out of the depth-32 layout.
TEST(tensor_util_convert, FromDepth32HonoursTheSourceStarts) {
    // The block entry starts at 1: every read is one block further on.
    ozm_nn_data_layout d32 = {{3, 0, 32, 32}, {2, 0, 2, 2}, {3, 1, 1, 2}, {1, 0, 1, 1}};
    const ozm_nn_tensor_shape shape = {1, 1, 2, 4};
    const ozm_nn_quant q = tf(OZM_NN_QUANT_TF8, false, 0.5f, -64);
    // One block spans 32 * 2 = 64 bytes, so start 1 moves the reads to byte 64, and pixel 1
    // follows 32 bytes later at 96. The buffer has to reach past the start, not just cover the
    // channels in use.
    tensor_ptr src = make(OZM_NN_DATA_UINT8, shape, q, d32, iota_bytes(128));
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, shape, q, dense({{3, 4}, {2, 2}, {1, 1}, {0, 1}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(bytes_of(*dst), (std::vector<uint8_t>{64, 65, 66, 67, 96, 97, 98, 99}));

    // The same positions, now decoded: (64 - 64) * 0.5 = 0 and (96 - 64) * 0.5 = 16.
    tensor_ptr f = make_dst(OZM_NN_DATA_FLOAT32, shape, none(), dense({{3, 4}, {2, 2}, {1, 1}, {0, 1}}), 32);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *f), 0u);
    EXPECT_EQ(as<float>(*f), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 16.0f, 16.5f, 17.0f, 17.5f}));
}

// Step 9: eleven-entry tiled weights.
ozm_nn_data_layout eleven(std::initializer_list<uint32_t> sizes) {
    ozm_nn_data_layout layout;
    for (uint32_t s : sizes) {
        // Each entry carries the depth id, even one that holds batch tiles; callers of this helper
        // vary just the sizes and their positions.
        layout.push_back({3, 0, s, s});
    }
    return layout;
}

TEST(tensor_util_convert, ElevenEntryWeightsTileTheOutermostEntry) {
    const ozm_nn_quant q = tf(OZM_NN_QUANT_TF8, false, 1.0f, -9);
    const ozm_nn_tensor_shape shape = {2, 1, 1, 2};
    const ozm_nn_data_layout six = dense({{3, 2}, {2, 1}, {2, 1}, {1, 1}, {1, 1}, {0, 2}});
    tensor_ptr src = make(OZM_NN_DATA_UINT8, shape, q, six, {10, 11, 12, 13});
    // The second entry makes room for three batches of two weights. Two batches supply 10 to 13,
    // and the third slot is filled with 9, which decodes to zero under offset -9.
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, shape, q, eleven({2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 6);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(bytes_of(*dst), (std::vector<uint8_t>{10, 11, 12, 13, 9, 9}));

    // An empty outermost entry: nothing to copy, but per-channel weights are
    // refused.
    tensor_ptr empty = make_dst(OZM_NN_DATA_UINT8, shape, q, eleven({2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0}), 6);
    EXPECT_EQ(ozm_nn_tensor_util::convert(*src, *empty), 0u);
    tensor_ptr pc = make(OZM_NN_DATA_INT8, shape, per_channel({{1.0f, 0}, {1.0f, 0}}), six, {1, 2, 3, 4});
    tensor_ptr pc_dst = make_dst(OZM_NN_DATA_INT16, shape, tf(OZM_NN_QUANT_TF16, true, 1.0f, 0, true),
                                 eleven({2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0}), 12);
    EXPECT_EQ(ozm_nn_tensor_util::convert(*pc, *pc_dst), 2u);
    // The same weights convert once the outermost entry is 1: scale 1 over 0.5 doubles each value,
    // and the third batch slot is 0.
    tensor_ptr pc_full = make_dst(OZM_NN_DATA_INT16, shape, tf(OZM_NN_QUANT_TF16, true, 0.5f, 0, true),
                                  eleven({2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 12);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*pc, *pc_full), 0u);
    EXPECT_EQ(as<int16_t>(*pc_full), (std::vector<int16_t>{2, 4, 6, 8, 0, 0}));
}

// Step 10: six-entry re-layouts.
TEST(tensor_util_convert, SixEntryRelayoutsReadDepthZeroOnly) {
    const ozm_nn_quant q = tf(OZM_NN_QUANT_TF8, false, 1.0f, -5);
    const ozm_nn_tensor_shape shape = {1, 1, 2, 2};
    // Depth is innermost with size 2, so depth 0 sits at the even positions 0, 2, 4 and 6 and the
    // odd bytes do not reach the results. Destination slots past those four take 5, the encoded
    // zero.
    tensor_ptr src = make(OZM_NN_DATA_UINT8, shape, q,
                          dense({{3, 2}, {2, 2}, {2, 2}, {1, 1}, {1, 1}, {0, 1}}), iota_bytes(8));
    tensor_ptr two = make_dst(OZM_NN_DATA_UINT8, shape, q, dense({{2, 2}, {2, 3}}), 6);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *two), 0u);
    EXPECT_EQ(bytes_of(*two), (std::vector<uint8_t>{0, 2, 4, 6, 5, 5}));

    tensor_ptr four = make_dst(OZM_NN_DATA_UINT8, shape, q, dense({{2, 2}, {2, 2}, {1, 2}, {1, 1}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *four), 0u);
    EXPECT_EQ(bytes_of(*four), (std::vector<uint8_t>{0, 2, 4, 6, 5, 5, 5, 5}));

    // Two blocks of four bytes, two elements each: the tail of each block is
    // left as it was.
    tensor_ptr blocks_src = make(OZM_NN_DATA_UINT8, shape, q,
                                 dense({{3, 1}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 1}}), iota_bytes(4));
    // This layout multiplies out to four elements while the buffer has eight bytes, yet the second
    // block starts at byte 4. Code that packed the blocks by element count would put 2 and 3 right
    // after 0 and 1.
    tensor_ptr blocks = make_dst(OZM_NN_DATA_UINT8, shape, q,
                                 dense({{2, 2}, {2, 1}, {1, 1}, {1, 1}, {1, 2}, {0, 1}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*blocks_src, *blocks), 0u);
    EXPECT_EQ(bytes_of(*blocks), (std::vector<uint8_t>{0, 1, kUntouched, kUntouched, 2, 3,
                                                       kUntouched, kUntouched}));
}

// Steps 11 and 12: dequantisation and quantisation.
TEST(tensor_util_convert, DequantisesPerTensorAndPerChannel) {
    tensor_ptr u8 = make(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, tf(OZM_NN_QUANT_TF8, false, 0.5f, -128),
                         dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}}), {128, 130, 0});
    tensor_ptr f = make_dst(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}}), 12);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*u8, *f), 0u);
    EXPECT_EQ(as<float>(*f), (std::vector<float>{0.0f, 1.0f, -64.0f}));

    // Here the channel follows the depth index, not the batch. Values alternate between scale 1
    // and scale 0.5 with offset 2, so 2 gives (2 + 2) * 0.5 = 2 and 4 gives (4 + 2) * 0.5 = 3.
    tensor_ptr pc = make(OZM_NN_DATA_INT8, {1, 1, 2, 2}, per_channel({{1.0f, 0}, {0.5f, 2}}),
                         dense({{3, 2}, {2, 2}, {1, 1}, {0, 1}}), raw(std::vector<int8_t>{1, 2, -3, 4}));
    tensor_ptr pf = make_dst(OZM_NN_DATA_FLOAT32, {1, 1, 2, 2}, none(), dense({{3, 2}, {2, 2}, {1, 1}, {0, 1}}), 16);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*pc, *pf), 0u);
    EXPECT_EQ(as<float>(*pf), (std::vector<float>{1.0f, 2.0f, -3.0f, 3.0f}));

    ozm_nn_quant q32 = tf(OZM_NN_QUANT_TF32_PER_CHAN, true, 1.0f, 0);
    // The first field is the offset and the second the scale: channel 1 decodes 5 as (5 + 1) * 2 =
    // 12.
    q32.per_channel = {{0, 1.0f, 0, 0}, {1, 2.0f, 0, 0}};
    tensor_ptr i32 = make(OZM_NN_DATA_INT32, {1, 1, 1, 2}, q32, dense({{3, 2}}), raw(std::vector<int32_t>{5, 5}));
    tensor_ptr f32 = make_dst(OZM_NN_DATA_FLOAT32, {1, 1, 1, 2}, none(), dense({{3, 2}}), 8);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*i32, *f32), 0u);
    EXPECT_EQ(as<float>(*f32), (std::vector<float>{5.0f, 12.0f}));
    // One entry is left for a depth of two. The list length has to be checked before decoding
    // begins, since not even channel 0 may be written.
    q32.per_channel.pop_back();
    i32->quantization() = q32;
    tensor_ptr short_list = make_dst(OZM_NN_DATA_FLOAT32, {1, 1, 1, 2}, none(), dense({{3, 2}}), 8);
    EXPECT_EQ(ozm_nn_tensor_util::convert(*i32, *short_list), 5u);
    EXPECT_EQ(bytes_of(*short_list), std::vector<uint8_t>(8, kUntouched));
}

TEST(tensor_util_convert, QuantisingFloatCompletesAnUnsetDestination) {
    tensor_ptr src = make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}}),
                          raw(std::vector<float>{-1.0f, 0.0f, 1.0f}));
    // Just the type and signedness are set, so convert takes the range from the source, -1 to 1,
    // and writes it into the destination's record together with the offset it works out. A caller
    // has to read that record after the call, not before.
    ozm_nn_quant unset;
    unset.type = OZM_NN_QUANT_TF8;
    unset.is_signed = false;
    tensor_ptr dst = make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, unset, dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}}), 3);
    ASSERT_EQ(ozm_nn_tensor_util::convert(*src, *dst), 0u);
    EXPECT_EQ(dst->quantization().min, -1.0f);
    EXPECT_EQ(dst->quantization().max, 1.0f);
    EXPECT_EQ(dst->quantization().offset, -128);
    // -1 / (2/255 in single precision) is just above -127.5.
    EXPECT_EQ(bytes_of(*dst), (std::vector<uint8_t>{1, 128, 255}));
}

// Refusals: every code, with the destination left as it was.
struct refusal_case {
    const char* what;
    tensor_ptr src;
    tensor_ptr dst;
    // 1 stands for a buffer too small for its layout, 2 for a combination that no conversion step
    // takes, and 5 for data, channel lists or scales that cannot be used.
    uint32_t status;
};

// The cases are move-only through their unique_ptr members, so they are pushed one at a time:
// building the vector from an initializer list would have to copy them.
std::vector<refusal_case> refusal_cases() {
    std::vector<refusal_case> cases;
    const ozm_nn_data_layout nhwd3 = dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}});
    const ozm_nn_quant u8q = tf(OZM_NN_QUANT_TF8, false, 0.5f, -128);
    auto float_src = [&] {
        return make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), nhwd3, raw(std::vector<float>{1, 2, 3}));
    };
    cases.push_back({"destination bytes short of its layout", float_src(),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, u8q, nhwd3, 2), 1});
    // The nine sizes multiply to 2 * 2 * 2 = 8, one more than the seven bytes supplied.
    cases.push_back({"tiled destination bytes short of the walk",
                     make(OZM_NN_DATA_UINT8, {3, 1, 1, 2}, u8q, dense({{3, 2}, {2, 1}, {1, 1}, {0, 3}}), iota_bytes(6)),
                     make_dst(OZM_NN_DATA_UINT8, {3, 1, 1, 2}, u8q, nine({2, 2, 1, 1, 1, 1, 1, 1, 2}), 7), 1});
    // Start 1 on the block entry puts the last read at byte 64 + 32 + 3 = 99, beyond the 64
    // supplied. A size check that ignored the starts would accept this source, since it would end
    // at byte 35.
    cases.push_back({"depth-32 source bytes short of its starts",
                     make(OZM_NN_DATA_UINT8, {1, 1, 2, 4}, u8q, {{3, 0, 32, 32}, {2, 0, 2, 2}, {3, 1, 1, 2}, {1, 0, 1, 1}}, iota_bytes(64)),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 2, 4}, u8q, dense({{3, 4}, {2, 2}, {1, 1}, {0, 1}}), 8), 1});
    cases.push_back({"no step takes float into a four-entry int32 tensor", float_src(),
                     make_dst(OZM_NN_DATA_INT32, {1, 1, 1, 3}, tf(OZM_NN_QUANT_TF32, true, 1.0f, 0), nhwd3, 12), 2});
    // Layout sizes whose products do not fit 64 bits: refused, not walked.
    cases.push_back({"tiled destination beyond 64 bits",
                     make(OZM_NN_DATA_UINT8, {3, 1, 1, 2}, u8q, dense({{3, 2}, {2, 1}, {1, 1}, {0, 3}}), iota_bytes(6)),
                     make_dst(OZM_NN_DATA_UINT8, {3, 1, 1, 2}, u8q,
                              nine({65536, 65536, 65536, 65536, 65536, 1, 1, 1, 2}), 8), 1});
    // The allocated sizes multiply to nearly 2^95. In the tiled case just before, the product is
    // 2^81, whose low 64 bits are 0, so a wrapped product would look small enough to pass.
    cases.push_back({"depth-32 source extents beyond 64 bits",
                     make(OZM_NN_DATA_UINT8, {1, 1, 2, 4}, u8q,
                          {{3, 0, 32, 0x80000000u}, {2, 0, 2, 0xFFFFFFFFu}, {3, 0, 1, 0xFFFFFFFFu}, {1, 0, 1, 1}},
                          iota_bytes(128)),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 2, 4}, u8q, dense({{3, 4}, {2, 2}, {1, 1}, {0, 1}}), 8), 1});
    cases.push_back({"float into float", float_src(),
                     make_dst(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), nhwd3, 12), 2});
    cases.push_back({"int32 into uint8",
                     make(OZM_NN_DATA_INT32, {1, 1, 1, 3}, tf(OZM_NN_QUANT_TF32, true, 1.0f, 0), nhwd3, std::vector<uint8_t>(12, 1)),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, u8q, nhwd3, 3), 2});
    // The depth entry starts at 1 inside a span of 4. Padding of that kind is taken in the planar
    // layout of step 7 but not in this four-entry order.
    cases.push_back({"padded destination", float_src(),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, u8q, {{3, 1, 3, 4}, {2, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}}, 4), 2});
    // Two elements over four channels come to 2 / 4 = 0 elements for each channel.
    cases.push_back({"more channels than elements",
                     make(OZM_NN_DATA_INT8, {4, 1, 1, 1}, per_channel({{1, 0}, {1, 0}, {1, 0}, {1, 0}}),
                          dense({{0, 2}, {3, 1}, {2, 1}, {1, 1}}), {1, 2}),
                     make_dst(OZM_NN_DATA_INT8, {4, 1, 1, 1}, tf(OZM_NN_QUANT_TF8, true, 1.0f, 0), dense({{0, 2}, {3, 1}, {2, 1}, {1, 1}}), 2), 2});
    // 3 elements over 2 channels leave one that belongs to no channel.
    cases.push_back({"channels that leave a remainder",
                     make(OZM_NN_DATA_INT8, {2, 1, 1, 1}, per_channel({{1, 0}, {1, 0}}),
                          dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}}), {1, 2, 3}),
                     make_dst(OZM_NN_DATA_INT8, {2, 1, 1, 1}, tf(OZM_NN_QUANT_TF8, true, 1.0f, 0), dense({{3, 3}, {2, 1}, {1, 1}, {0, 1}}), 3), 2});
    cases.push_back({"zero depth extent of a depth-32 source",
                     make(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, u8q, {{3, 0, 0, 0}, {2, 0, 1, 1}, {3, 0, 1, 1}, {1, 0, 1, 1}}, {1}),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, u8q, dense({{3, 1}, {2, 1}, {1, 1}, {0, 1}}), 1), 2});
    tensor_ptr no_data = make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, u8q, nhwd3, 3);
    cases.push_back({"source without data", std::move(no_data),
                     make_dst(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), nhwd3, 12), 5});
    cases.back().src->set_data_ownership(true);
    // The pointer is cleared right after the delete, so that convert sees null and not a freed
    // address. cases.back() is the entry just pushed, so these lines have to run before the next
    // push_back.
    delete[] cases.back().src->storage().data;
    cases.back().src->storage().data = nullptr;
    cases.push_back({"channel list shorter than the batch",
                     make(OZM_NN_DATA_INT8, {2, 1, 1, 1}, per_channel({{1, 0}}), dense({{3, 1}, {2, 1}, {1, 1}, {0, 2}}), {1, 2}),
                     make_dst(OZM_NN_DATA_INT8, {2, 1, 1, 1}, tf(OZM_NN_QUANT_TF8, true, 1.0f, 0), dense({{3, 1}, {2, 1}, {1, 1}, {0, 2}}), 2), 5});
    cases.push_back({"zero destination scale", float_src(),
                     make_dst(OZM_NN_DATA_INT32, {1, 1, 1, 3}, tf(OZM_NN_QUANT_TF32, true, 0.0f, 0), dense({{3, 3}}), 12), 5});
    // NaN compares false with any number, so a check written as scale <= 0 would not catch this
    // one.
    cases.push_back({"NaN destination scale into depth-32",
                     make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 1}, none(), dense({{3, 1}, {2, 1}, {1, 1}, {0, 1}}), raw(std::vector<float>{1})),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 1}, tf(OZM_NN_QUANT_TF8, false, kNaN, 0), dense({{3, 32}, {2, 1}, {3, 1}, {1, 1}}), 32), 5});
    // The three source values are equal, so their minimum and maximum coincide. The refusal must
    // also leave this record's own minimum as it was, although an unset record is normally filled
    // in from the data.
    ozm_nn_quant flat;
    flat.type = OZM_NN_QUANT_TF8;
    flat.is_signed = false;
    cases.push_back({"float data of one value into an unset destination",
                     make(OZM_NN_DATA_FLOAT32, {1, 1, 1, 3}, none(), nhwd3, raw(std::vector<float>{2, 2, 2})),
                     make_dst(OZM_NN_DATA_UINT8, {1, 1, 1, 3}, flat, nhwd3, 3), 5});
    return cases;
}

TEST(tensor_util_convert, RefusalsLeaveTheDestinationUntouched) {
    // Taken by reference, because the unique_ptr members rule out a copy; the returned vector
    // lives until the loop ends.
    for (refusal_case& c : refusal_cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = bytes_of(*c.dst);
        const float min_before = c.dst->quantization().min;
        EXPECT_EQ(ozm_nn_tensor_util::convert(*c.src, *c.dst), c.status);
        EXPECT_EQ(bytes_of(*c.dst), before);
        // An unset minimum may be NaN, which is unequal to itself, so that state is tested
        // separately. The check catches a conversion that fills in the range and then refuses.
        EXPECT_TRUE(c.dst->quantization().min == min_before ||
                    (std::isnan(min_before) && std::isnan(c.dst->quantization().min)));
    }
}

}  // namespace
