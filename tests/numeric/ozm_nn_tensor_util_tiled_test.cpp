// The tiled weight layouts against a direct reading of their index
// formulas, over many small random tilings, including tiles that overhang
// the source.

#include "numeric/ozm_nn_tensor_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
    tensor_ptr t(new ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, shape, q));
    t->storage().layout = std::move(layout);
    set_bytes(*t, bytes);
    return t;
}

ozm_nn_data_layout entries(const std::vector<uint32_t>& ids, const std::vector<uint32_t>& sizes) {
    ozm_nn_data_layout layout;
    for (size_t k = 0; k < ids.size(); ++k) {
        layout.push_back({ids[k], 0, sizes[k], sizes[k]});
    }
    return layout;
}

TEST(tensor_util_tiled, NineEntryCopyMatchesItsIndexFormulas) {
    std::mt19937 rng(7);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const ozm_nn_quant q(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, -99, 2.0f / 255, false);
    for (int round = 0; round < 200; ++round) {
        const uint32_t N = pick(1, 5), H = pick(1, 4), W = pick(1, 4), D = pick(1, 9);
        const bool batch_inner = pick(0, 1) == 1;
        std::vector<uint8_t> src(N * H * W * D);
        for (auto& b : src) {
            b = static_cast<uint8_t>(pick(0, 255));
        }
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
        tensor_ptr out = make(shape, q, entries({3, 0, 2, 1, 3, 2, 1, 3, 0}, S),
                              std::vector<uint8_t>(total, 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);

        std::vector<uint8_t> expected;
        for (uint32_t e8 = 0; e8 < S[8]; ++e8)
        for (uint32_t e7 = 0; e7 < S[7]; ++e7)
        for (uint32_t e6 = 0; e6 < S[6]; ++e6)
        for (uint32_t e5 = 0; e5 < S[5]; ++e5)
        for (uint32_t e4 = 0; e4 < S[4]; ++e4)
        for (uint32_t e3 = 0; e3 < S[3]; ++e3)
        for (uint32_t e2 = 0; e2 < S[2]; ++e2)
        for (uint32_t e1 = 0; e1 < S[1]; ++e1)
        for (uint32_t e0 = 0; e0 < S[0]; ++e0) {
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
        std::vector<uint32_t> T(6);
        for (auto& t : T) {
            t = pick(1, 3);
        }
        const uint32_t channels = T[5];
        ozm_nn_quant pc(OZM_NN_QUANT_TF8_PER_CHAN, -1.0f, 1.0f, true, 0, 1.0f, false);
        for (uint32_t c = 0; c < channels; ++c) {
            ozm_nn_quant_tf entry;
            entry.scale = 0.25f * static_cast<float>(c + 1);
            entry.offset = static_cast<int32_t>(c) - 1;
            pc.per_channel.push_back(entry);
        }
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
        in->set_data_type(OZM_NN_DATA_INT8);
        std::vector<uint32_t> S(11);
        uint64_t total = 1;
        for (auto& s : S) {
            s = pick(1, 3);
            total *= s;
        }
        const ozm_nn_quant q16(OZM_NN_QUANT_TF16, -1.0f, 1.0f, true, 0, 0.125f, true);
        tensor_ptr out(new ozm_nn_tensor_base("o", OZM_NN_DATA_INT16, shape, q16));
        out->storage().layout = entries(std::vector<uint32_t>(11, 3), S);
        set_bytes(*out, std::vector<uint8_t>(total * 2, 0xEE));
        ASSERT_EQ(ozm_nn_tensor_util::convert(*in, *out), 0u);

        std::vector<int16_t> expected;
        std::vector<uint32_t> e(11, 0);
        for (uint64_t i = 0; i < total; ++i) {
            uint64_t r = i;
            for (int k = 0; k < 11; ++k) {
                e[k] = static_cast<uint32_t>(r % S[k]);
                r /= S[k];
            }
            const uint32_t c[6] = {e[0] + S[0] * e[4] + S[0] * S[4] * e[9], e[2], e[5] + S[5] * e[7],
                                   e[3], e[6] + S[6] * e[8], e[1] + S[1] * e[10]};
            bool in_range = true;
            for (int k = 0; k < 6; ++k) {
                in_range = in_range && c[k] < T[k];
            }
            if (!in_range) {
                expected.push_back(0);
                continue;
            }
            const uint64_t at =
                c[0] + T[0] * (c[1] + T[1] * (c[2] + T[2] * (c[3] + T[3] * (c[4] + T[4] * c[5]))));
            const ozm_nn_quant_tf& ch = pc.per_channel[c[5]];
            const int32_t qv = static_cast<int8_t>(src[at]);
            const float real = ch.scale * static_cast<float>(qv + ch.offset);
            int32_t v = static_cast<int32_t>(std::round(real / 0.125f));
            v = v < -32767 ? -32767 : (v > 32767 ? 32767 : v);
            expected.push_back(static_cast<int16_t>(v));
        }
        ASSERT_EQ(wyx_test::as<int16_t>(*out), expected) << "round " << round;
    }
}

}  // namespace
