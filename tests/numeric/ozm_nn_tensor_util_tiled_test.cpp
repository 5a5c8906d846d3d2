// The tiled weight layouts against a direct reading of their index
// formulas, over many small random tilings, including tiles that overhang
// the source.

#include "numeric/ozm_nn_tensor_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/numeric_test_support.h"

namespace {

using wyx_test::bytes_of;
using wyx_test::set_bytes;

using tensor_ptr = std::unique_ptr<ozm_nn_tensor_base>;

tensor_ptr make(const ozm_nn_tensor_shape& shape, const ozm_nn_quant& q, ozm_nn_data_layout layout,
                const std::vector<uint8_t>& bytes) {
    // The tensor starts as UINT8 whatever the bytes represent; tests with other element types
    // change the type afterwards.
    tensor_ptr t(new ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, shape, q));
    t->storage().layout = std::move(layout);
    set_bytes(*t, bytes);
    return t;
}

// ids and sizes run in parallel from the innermost entry outwards, and sizes must be at least as
// long as ids. An id may appear several times, which is how a dimension is split into tiles: its
// first entry counts within a tile and the later ones count tiles.
ozm_nn_data_layout entries(const std::vector<uint32_t>& ids, const std::vector<uint32_t>& sizes) {
    ozm_nn_data_layout layout;
    for (size_t k = 0; k < ids.size(); ++k) {
        layout.push_back({ids[k], 0, sizes[k], sizes[k]});
    }
    return layout;
}

TEST(tensor_util_tiled, NineEntryCopyMatchesItsIndexFormulas) {
    // A fixed seed repeats the same cases on each run. All draws share one generator, so adding or
    // moving a pick changes the cases after it.
    std::mt19937 rng(7);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    // Source and destination share this record, so elements inside the source are copied
    // unchanged. Code 99 stands for real zero, since 2/255 x (99 - 99) = 0, and it fills the
    // positions outside the source.
    const ozm_nn_quant q(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, -99, 2.0f / 255, false);
    for (int round = 0; round < 200; ++round) {
        const uint32_t N = pick(1, 5), H = pick(1, 4), W = pick(1, 4), D = pick(1, 9);
        const bool batch_inner = pick(0, 1) == 1;
        std::vector<uint8_t> src(N * H * W * D);
        for (auto& b : src) {
            b = static_cast<uint8_t>(pick(0, 255));
        }
        // Tile sizes are drawn without regard to the source, so the destination may reach past it
        // or cover only part of it: three depth entries of 1 keep a single depth, while three of 3
        // give 27 positions for at most 9 depths.
        std::vector<uint32_t> S(9);
        for (auto& s : S) {
            s = pick(1, 3);
        }
        const ozm_nn_tensor_shape shape = {static_cast<int>(N), static_cast<int>(H), static_cast<int>(W),
                                           static_cast<int>(D)};
        tensor_ptr in = batch_inner ? make(shape, q, entries({0, 3, 2, 1}, {N, D, W, H}), src)
                                    : make(shape, q, entries({3, 2, 1, 0}, {D, W, H, N}), src);
        uint64_t total = 1;
        for (uint32_t s : S) {
            total *= s;
        }
        // The filler 0xEE differs from the pad code 99, so a padded position left unwritten would
        // show.
        tensor_ptr out = make(shape, q, entries({3, 0, 2, 1, 3, 2, 1, 3, 0}, S),
                              std::vector<uint8_t>(total, 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);

        std::vector<uint8_t> expected;
        // Entry 8 is outermost and entry 0 innermost, so push_back yields the expected bytes in
        // storage order.
        for (uint32_t e8 = 0; e8 < S[8]; ++e8)
        for (uint32_t e7 = 0; e7 < S[7]; ++e7)
        for (uint32_t e6 = 0; e6 < S[6]; ++e6)
        for (uint32_t e5 = 0; e5 < S[5]; ++e5)
        for (uint32_t e4 = 0; e4 < S[4]; ++e4)
        for (uint32_t e3 = 0; e3 < S[3]; ++e3)
        for (uint32_t e2 = 0; e2 < S[2]; ++e2)
        for (uint32_t e1 = 0; e1 < S[1]; ++e1)
        for (uint32_t e0 = 0; e0 < S[0]; ++e0) {
            // Depth is split over entries 0, 4 and 7, the other dimensions over two entries each.
            // With S[0] = 3, S[4] = 2 and e0 = 2, e4 = 1, e7 = 1 the depth is 2 + 3 + 6 = 11,
            // beyond the largest D drawn here, so that position is padding.
            const uint32_t d = e0 + S[0] * e4 + S[0] * S[4] * e7;
            const uint32_t n = e1 + S[1] * e8;
            const uint32_t w = e2 + S[2] * e5;
            const uint32_t h = e3 + S[3] * e6;
            if (n >= N || h >= H || w >= W || d >= D) {
                expected.push_back(99);
                continue;
            }
            const uint32_t at = batch_inner ? ((h * W + w) * D + d) * N + n : ((n * H + h) * W + w) * D + d;
            expected.push_back(src[at]);
        }
        ASSERT_EQ(bytes_of(*out), expected) << "round " << round;
    }
}

TEST(tensor_util_tiled, ElevenEntryPerChannelMatchesItsIndexFormulas) {
    std::mt19937 rng(11);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    for (int round = 0; round < 200; ++round) {
        // Six source sizes, innermost first. The last one is the number of channels and so the
        // number of per-channel records.
        std::vector<uint32_t> T(6);
        for (auto& t : T) {
            t = pick(1, 3);
        }
        const uint32_t channels = T[5];
        ozm_nn_quant pc(OZM_NN_QUANT_TF8_PER_CHAN, -1.0f, 1.0f, true, 0, 1.0f, false);
        // Scale and offset differ between channels so that using the wrong record changes the
        // result: channel 0 has 0.25 and -1, channel 1 has 0.5 and 0, channel 2 has 0.75 and 1.
        for (uint32_t c = 0; c < channels; ++c) {
            ozm_nn_quant_tf entry;
            entry.scale = 0.25f * static_cast<float>(c + 1);
            entry.offset = static_cast<int32_t>(c) - 1;
            pc.per_channel.push_back(entry);
        }
        // The shape gives just the channel count. The other extents live only in the six-entry
        // layout, so the element count below is taken from T and not from the shape.
        const ozm_nn_tensor_shape shape = {static_cast<int>(channels), 1, 1, 1};
        uint64_t count = 1;
        for (uint32_t t : T) {
            count *= t;
        }
        std::vector<uint8_t> src(count);
        for (auto& b : src) {
            b = static_cast<uint8_t>(pick(0, 255));
        }
        tensor_ptr in = make(shape, pc, entries({3, 2, 2, 1, 1, 0}, T), src);
        // The codes are signed, so the type has to be set before convert; as UINT8 the byte 0xFF
        // would mean 255 instead of -1.
        in->set_data_type(OZM_NN_DATA_INT8);
        std::vector<uint32_t> S(11);
        uint64_t total = 1;
        for (auto& s : S) {
            s = pick(1, 3);
            total *= s;
        }
        const ozm_nn_quant q16(OZM_NN_QUANT_TF16, -1.0f, 1.0f, true, 0, 0.125f, true);
        tensor_ptr out(new ozm_nn_tensor_base("o", OZM_NN_DATA_INT16, shape, q16));
        // All eleven entries carry id 3, so the ids cannot tell which source dimension an entry
        // belongs to; its place in the list has to.
        out->storage().layout = entries(std::vector<uint32_t>(11, 3), S);
        set_bytes(*out, std::vector<uint8_t>(total * 2, 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);

        std::vector<int16_t> expected;
        std::vector<uint32_t> e(11, 0);
        for (uint64_t i = 0; i < total; ++i) {
            // Peels the position into one digit per entry, entry 0 fastest. With S[0] = 2 and S[1]
            // = 3, position 5 gives e[0] = 1 and e[1] = 2.
            uint64_t r = i;
            for (int k = 0; k < 11; ++k) {
                e[k] = static_cast<uint32_t>(r % S[k]);
                r /= S[k];
            }
            // Source coordinates in the order of T. Channel c[5] with S[1] = 2, e[1] = 1 and e[10]
            // = 1 is 1 + 2 = 3, outside even the largest T[5] of 3.
            const uint32_t c[6] = {e[0] + S[0] * e[4] + S[0] * S[4] * e[9], e[2], e[5] + S[5] * e[7],
                                   e[3], e[6] + S[6] * e[8], e[1] + S[1] * e[10]};
            bool in_range = true;
            for (int k = 0; k < 6; ++k) {
                in_range = in_range && c[k] < T[k];
            }
            if (!in_range) {
                // Padding is 0 here because the destination's offset is 0.
                expected.push_back(0);
                continue;
            }
            const uint64_t at =
                c[0] + T[0] * (c[1] + T[1] * (c[2] + T[2] * (c[3] + T[3] * (c[4] + T[4] * c[5]))));
            const ozm_nn_quant_tf& ch = pc.per_channel[c[5]];
            const int32_t qv = static_cast<int8_t>(src[at]);
            // The scales have a ratio of 2 x (c + 1), so results are whole numbers of at most 128
            // x 0.75 / 0.125 = 768 in size. Neither rounding nor the limits at 32767 come into
            // play in this test.
            const float real = ch.scale * static_cast<float>(qv + ch.offset);
            int32_t v = static_cast<int32_t>(std::round(real / 0.125f));
            v = v < -32767 ? -32767 : (v > 32767 ? 32767 : v);
            expected.push_back(static_cast<int16_t>(v));
        }
        ASSERT_EQ(wyx_test::as<int16_t>(*out), expected) << "round " << round;
    }
}

}  // namespace

namespace {

// The source element of destination position i of a nine-entry layout
// (sizes S), or -1 where the position lies outside the source.
int64_t nine_entry_source(const std::vector<uint32_t>& S, uint32_t N, uint32_t H, uint32_t W,
                          uint32_t D, bool batch_inner, uint64_t i) {
    // The loop uses up i, so afterwards only the digits hold the position. The sizes are divisors
    // and must not be 0.
    uint32_t e[9];
    for (int k = 0; k < 9; ++k) {
        e[k] = static_cast<uint32_t>(i % S[k]);
        i /= S[k];
    }
    const uint64_t d = e[0] + S[0] * e[4] + uint64_t{S[0]} * S[4] * e[7];
    const uint64_t n = e[1] + uint64_t{S[1]} * e[8];
    const uint64_t w = e[2] + uint64_t{S[2]} * e[5];
    const uint64_t h = e[3] + uint64_t{S[3]} * e[6];
    if (n >= N || h >= H || w >= W || d >= D) {
        return -1;
    }
    // The index counts elements, not bytes, so callers with 16-bit data multiply it by the width.
    return static_cast<int64_t>(batch_inner ? ((h * W + w) * D + d) * N + n
                                            : ((n * H + h) * W + w) * D + d);
}

// Rounds up so that a partial tile counts as a whole one: tiles(70, 32) = 101 / 32 = 3. tile must
// not be 0.
uint32_t tiles(uint32_t size, uint32_t tile) { return (size + tile - 1) / tile; }

tensor_ptr typed(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape, const ozm_nn_quant& q,
                 ozm_nn_data_layout layout, const std::vector<uint8_t>& bytes) {
    // The bytes are stored before the type changes, so they must already have the width of the
    // final type.
    tensor_ptr t = make(shape, q, std::move(layout), bytes);
    t->set_data_type(type);
    return t;
}

// Builds one record per channel and reports the largest scale through widest, from which callers
// derive a destination scale that the largest codes still fit.
ozm_nn_quant spread_per_channel(uint32_t channels, uint32_t seed, float& widest) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    ozm_nn_quant pc(OZM_NN_QUANT_TF8_PER_CHAN, -1.0f, 1.0f, true, 0, 1.0f, false);
    widest = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) {
        ozm_nn_quant_tf entry;
        // Scales spread evenly in logarithm from 0.0004 to 0.02, so rounding is tried over many
        // ratios. The offset keeps its default and requantised() applies none, so the two have to
        // change together.
        entry.scale = static_cast<float>(0.0004 * std::pow(50.0, u(rng)));
        widest = std::max(widest, entry.scale);
        pc.per_channel.push_back(entry);
    }
    return pc;
}

// round(scale_c x q / s) halves away from zero, clamped to [qmin, qmax].
int32_t requantised(int8_t q, float scale, float s, int32_t qmin, int32_t qmax) {
    // Multiplies, then divides, both in float. Folding the two scales into one factor first could
    // round differently and move a value across a half.
    const float real = scale * static_cast<float>(q);
    const int32_t v = static_cast<int32_t>(std::round(real / s));
    return std::min(std::max(v, qmin), qmax);
}

std::vector<uint8_t> random_bytes(uint64_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) {
        // The engine's raw output is fixed by the C++ standard, so a seed gives the same bytes
        // with any library; the cast keeps the low 8 bits.
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

// The kernels' tiles (depth 32 or 16, batch 16) over shapes that fill them
// and shapes that leave partial tiles, for copies of 8 and 16 bits and
// per-channel weights into 16 and 8 bits, from both source orders.
TEST(tensor_util_tiled, NineEntryLayoutsAtKernelTileSizes) {
    // The channel tiles of 64 and more are those of the wide layers, whose
    // tiles a copy turns over in blocks: with a partial last block of
    // channels and depths that are not a multiple of a block.
    const struct {
        // The first row divides evenly. In the second, 21 channels in tiles of 16 leave 5 in the
        // last tile, and a depth of 70 in tiles of 32 leaves 6.
        uint32_t N, H, W, D, depth_tile, channel_tile;
    } shapes[] = {{32, 3, 3, 64, 32, 16}, {21, 3, 2, 70, 32, 16}, {16, 1, 1, 48, 16, 16},
                  {16, 2, 1, 48, 24, 16}, {5, 2, 3, 40, 24, 16},   {70, 1, 1, 40, 16, 64},
                  {131, 3, 1, 33, 16, 128}, {77, 1, 2, 19, 32, 64}};
    for (const auto& sh : shapes)
    for (const bool batch_inner : {false, true}) {
        SCOPED_TRACE(::testing::Message() << sh.N << "x" << sh.H << "x" << sh.W << "x" << sh.D
                                          << (batch_inner ? " batch inner" : " depth inner"));
        // Width and height are held whole in one entry each, and the size-1 entries leave only
        // depth and batch split in two. For 21 x 3 x 2 x 70 this gives 32 x 16 x 2 x 3 x 3 x 2 =
        // 18432 positions for 8820 elements, the rest being padding.
        const std::vector<uint32_t> S = {sh.depth_tile, sh.channel_tile, sh.W, sh.H,
                                         tiles(sh.D, sh.depth_tile), 1, 1, 1,
                                         tiles(sh.N, sh.channel_tile)};
        uint64_t total = 1;
        for (uint32_t s : S) {
            total *= s;
        }
        const ozm_nn_tensor_shape shape = {static_cast<int>(sh.N), static_cast<int>(sh.H),
                                           static_cast<int>(sh.W), static_cast<int>(sh.D)};
        const uint64_t count = uint64_t{sh.N} * sh.H * sh.W * sh.D;
        const ozm_nn_data_layout src_layout = batch_inner
                                                  ? entries({0, 3, 2, 1}, {sh.N, sh.D, sh.W, sh.H})
                                                  : entries({3, 2, 1, 0}, {sh.D, sh.W, sh.H, sh.N});
        const ozm_nn_data_layout dst_layout = entries({3, 0, 2, 1, 3, 2, 1, 3, 0}, S);

        for (const uint32_t width : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << "copy of " << 8 * width << " bits");
            const ozm_nn_data_type type = width == 1 ? OZM_NN_DATA_UINT8 : OZM_NN_DATA_UINT16;
            // Both tensors get this record, so convert only has to move elements and fill the rest
            // with 77, the code of real zero at offset -77.
            const ozm_nn_quant q(width == 1 ? OZM_NN_QUANT_TF8 : OZM_NN_QUANT_TF16, -1.0f, 1.0f,
                                 false, -77, 2.0f / 255, false);
            const std::vector<uint8_t> src = random_bytes(count * width, sh.D);
            tensor_ptr in = typed(type, shape, q, src_layout, src);
            tensor_ptr out = typed(type, shape, q, dst_layout, std::vector<uint8_t>(total * width, 0xEE));
            ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);
            const std::vector<uint8_t> got = bytes_of(*out);
            for (uint64_t i = 0; i < total; ++i) {
                const int64_t at = nine_entry_source(S, sh.N, sh.H, sh.W, sh.D, batch_inner, i);
                for (uint32_t b = 0; b < width; ++b) {
                    // The pad value 77, little-endian in 16 bits.
                    const uint8_t want = at < 0 ? (b == 0 ? 77 : 0) : src[at * width + b];
                    ASSERT_EQ(got[i * width + b], want) << "position " << i;
                }
            }
        }

        float widest = 0.0f;
        const ozm_nn_quant pc = spread_per_channel(sh.N, sh.N + sh.D, widest);
        // Sized so that -128 in the channel with the widest scale lands on about -32767. A code of
        // 127 there gives 127 x 32767 / 128, about 32511, and smaller scales give smaller results.
        const float s = widest * 128.0f / 32767.0f;
        const ozm_nn_quant q16(OZM_NN_QUANT_TF16, -1.0f, 1.0f, true, 0, s, true);
        const std::vector<uint8_t> codes = random_bytes(count, sh.H + sh.D);
        tensor_ptr in = typed(OZM_NN_DATA_INT8, shape, pc, src_layout, codes);
        for (const uint32_t width : {2u, 1u}) {
            SCOPED_TRACE(::testing::Message() << "per-channel into " << 8 * width << " bits");
            // The 8-bit destination carries the same 16-bit record, so its bytes are the low
            // halves of the 16-bit results, not values clamped to 127. A result of 32511 is 0x7EFF
            // and leaves 0xFF, which reads as -1.
            tensor_ptr out = typed(width == 2 ? OZM_NN_DATA_INT16 : OZM_NN_DATA_INT8, shape, q16,
                                   dst_layout, std::vector<uint8_t>(total * width, 0xEE));
            ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);
            const std::vector<uint8_t> got = bytes_of(*out);
            for (uint64_t i = 0; i < total; ++i) {
                const int64_t at = nine_entry_source(S, sh.N, sh.H, sh.W, sh.D, batch_inner, i);
                int32_t want = 0;
                if (at >= 0) {
                    // Recovers the channel from the flat source index: the remainder by N when the
                    // batch is innermost, otherwise the quotient by the elements per channel. at
                    // is not negative in this branch, so mixing it with unsigned operands does not
                    // change it.
                    const uint64_t n = batch_inner ? at % sh.N : at / (uint64_t{sh.H} * sh.W * sh.D);
                    want = requantised(static_cast<int8_t>(codes[at]), pc.per_channel[n].scale, s,
                                       -32767, 32767);
                }
                // Copies one or two bytes into the low end of v, which relies on little-endian
                // storage. For one byte the cast to int8_t then restores the sign.
                int16_t v = 0;
                std::memcpy(&v, got.data() + i * width, width);
                ASSERT_EQ(width == 1 ? static_cast<int8_t>(v) : v,
                          width == 1 ? static_cast<int8_t>(want) : static_cast<int16_t>(want))
                    << "position " << i;
            }
        }
    }
}

// Into and out of depth-32 with a partial last block and an odd width, for
// 8- and 16-bit elements: element (h, w, d) at ((h x blocks + d / 32) x W +
// w) x 32 + d mod 32, the lanes past the depth holding the pad value.
TEST(tensor_util_tiled, Depth32FormsAtBlockSizes) {
    // 72 = 2 x 32 + 8, so the third block has 8 real lanes and 24 padded ones.
    const uint32_t H = 2, W = 3, D = 72, blocks = 3;
    const ozm_nn_tensor_shape shape = {1, static_cast<int>(H), static_cast<int>(W), static_cast<int>(D)};
    for (const uint32_t width : {1u, 2u}) {
        SCOPED_TRACE(::testing::Message() << 8 * width << " bits");
        const ozm_nn_data_type type = width == 1 ? OZM_NN_DATA_UINT8 : OZM_NN_DATA_UINT16;
        const ozm_nn_quant q(width == 1 ? OZM_NN_QUANT_TF8 : OZM_NN_QUANT_TF16, -1.0f, 1.0f, false,
                             -9, 2.0f / 255, false);
        const std::vector<uint8_t> plain = random_bytes(uint64_t{H} * W * D * width, 17);
        const ozm_nn_data_layout plain_layout = entries({3, 2, 1, 0}, {D, W, H, 1});
        // Depth appears twice, as lane and as block, and the batch of 1 has no entry in this
        // layout.
        const ozm_nn_data_layout d32_layout = entries({3, 2, 3, 1}, {32, W, blocks, H});
        tensor_ptr in = typed(type, shape, q, plain_layout, plain);
        const uint64_t total = uint64_t{32} * W * blocks * H;
        tensor_ptr d32 = typed(type, shape, q, d32_layout, std::vector<uint8_t>(total * width, 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *d32), 0u);
        const std::vector<uint8_t> got = bytes_of(*d32);
        for (uint32_t h = 0; h < H; ++h)
        for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t w = 0; w < W; ++w)
        for (uint32_t lane = 0; lane < 32; ++lane) {
            // With h = 1, w = 2 and d = 40 the block is 1 and the lane 8, so at = ((1 x 3 + 1) x 3
            // + 2) x 32 + 8 = 456, while the plain index is (1 x 3 + 2) x 72 + 40 = 400.
            const uint64_t at = ((uint64_t{h} * blocks + b) * W + w) * 32 + lane;
            const uint32_t d = b * 32 + lane;
            for (uint32_t k = 0; k < width; ++k) {
                const uint8_t want = d < D ? plain[((uint64_t{h} * W + w) * D + d) * width + k] : (k == 0 ? 9 : 0);
                ASSERT_EQ(got[at * width + k], want) << "h " << h << " w " << w << " d " << d;
            }
        }
        // The way back must drop the padded lanes: 576 stored elements return to the original 432.
        tensor_ptr back = typed(type, shape, q, plain_layout, std::vector<uint8_t>(plain.size(), 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*d32, *back), 0u);
        EXPECT_EQ(bytes_of(*back), plain);
    }
}

// Per-channel weights into one per-tensor record for each order the
// channel can take, with element counts that no vector step divides; groups
// of one element inside the batch (a depthwise layer's 3x3 weights) put
// consecutive channels side by side.
TEST(tensor_util_tiled, PerChannelToPerTensorInEveryChannelOrder) {
    // The channel functions and shapes in the table repeat these numbers as literals, so they have
    // to change together. For k = 200 the first three orders give channel 200 / 111 = 1, 200 mod
    // 19 = 10 and 200 / 37 = 5.
    const uint32_t N = 19, H = 3, W = 1, D = 37;
    const struct {
        const char* what;
        ozm_nn_tensor_shape shape;
        ozm_nn_data_layout layout;
        // The channel of storage element k.
        uint64_t (*channel)(uint64_t k);
    } orders[] = {
        {"batch outermost", {19, 3, 1, 37}, entries({3, 2, 1, 0}, {D, W, H, N}), [](uint64_t k) { return k / (37 * 3); }},
        {"batch innermost", {19, 3, 1, 37}, entries({0, 3, 2, 1}, {N, D, W, H}), [](uint64_t k) { return k % 19; }},
        {"depth groups inside batch", {19, 3, 1, 37}, entries({3, 0, 2, 1}, {D, N, W, H}),
         [](uint64_t k) { return (k / 37) % 19; }},
        {"one-element depth groups inside batch", {19, 3, 3, 1}, entries({3, 0, 2, 1}, {1, N, 3, 3}),
         [](uint64_t k) { return k % 19; }},
    };
    float widest = 0.0f;
    const ozm_nn_quant pc = spread_per_channel(N, 29, widest);
    for (const auto& o : orders)
    for (const uint32_t width : {1u, 2u}) {
        SCOPED_TRACE(::testing::Message() << o.what << " into " << 8 * width << " bits");
        // The orders differ in shape, so the count is taken from each: 19 x 3 x 37 = 2109 or 19 x
        // 3 x 3 = 171.
        uint64_t count = 1;
        for (int extent : o.shape) {
            count *= static_cast<uint64_t>(extent);
        }
        const std::vector<uint8_t> codes = random_bytes(count, 31);
        // Fitted to the output width: -128 in the widest channel becomes about -127 or -32767, and
        // 127 becomes 127 x 127 / 128, about 126, in 8 bits.
        const float s = widest * 128.0f / (width == 1 ? 127.0f : 32767.0f);
        const int32_t top = width == 1 ? 127 : 32767;
        // Unlike in the kernel-tile test, the 8-bit output has an 8-bit record, so results are
        // limited to -127 to 127 instead of keeping a low byte.
        const ozm_nn_quant q(width == 1 ? OZM_NN_QUANT_TF8 : OZM_NN_QUANT_TF16, -1.0f, 1.0f, true, 0, s, true);
        // Input and output share one layout, so element k stays element k and only its value
        // changes.
        tensor_ptr in = typed(OZM_NN_DATA_INT8, o.shape, pc, o.layout, codes);
        tensor_ptr out = typed(width == 1 ? OZM_NN_DATA_INT8 : OZM_NN_DATA_INT16, o.shape, q, o.layout,
                               std::vector<uint8_t>(count * width, 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);
        const std::vector<uint8_t> got = bytes_of(*out);
        for (uint64_t k = 0; k < count; ++k) {
            const int32_t want = requantised(static_cast<int8_t>(codes[k]), pc.per_channel[o.channel(k)].scale,
                                             s, -top, top);
            int16_t v = 0;
            std::memcpy(&v, got.data() + k * width, width);
            ASSERT_EQ(width == 1 ? static_cast<int8_t>(v) : v, want) << "element " << k;
        }
    }
}

}  // namespace
