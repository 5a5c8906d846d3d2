// Per-channel requantisation in every form it takes (the quotient and line
// vector forms, the gathered strided runs, the per-lane channels and the
// element-by-element fallback) against the element formula written from its
// definition: requantise, then clamp, then keep the low bits.

#include "numeric/ozm_nn_channel_requant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "graph/ozm_nn_quant.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Toward zero, saturating at the 32-bit bounds, NaN 0.
int32_t to_int32(float x) {
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (x < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(x);
}

// to-int32(round(s1 x (float)(q + o1) / s2) - (float)o2), the sum wrapping
// in 32 bits and the rounding halves away from zero, clamped to [qmin, qmax]
// as min(max(v, qmin), qmax).
int32_t formula(int32_t q, const ozm_nn_quant_tf& ch, float s2, int32_t o2, int32_t qmin,
                int32_t qmax) {
    const int32_t sum =
        static_cast<int32_t>(static_cast<uint32_t>(q) + static_cast<uint32_t>(ch.offset));
    const float real = ch.scale * static_cast<float>(sum);
    const int32_t v = to_int32(std::round(real / s2) - static_cast<float>(o2));
    return std::min(std::max(v, qmin), qmax);
}

// Scales spread 50 times, as post-training quantisation gives them.
std::vector<float> spread_scales(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<float> out(n);
    for (float& s : out) {
        s = static_cast<float>(0.0004 * std::pow(50.0, u(rng)));
    }
    return out;
}

float widest(const std::vector<float>& scales) {
    float w = 0.0f;
    for (float s : scales) {
        w = std::max(w, s);
    }
    return w;
}

struct requant_case {
    const char* what;
    std::vector<float> scales;     // cycled over the channels
    std::vector<int32_t> offsets;  // likewise
    float dst_scale;
    int32_t dst_offset;
    int32_t qmin, qmax;
    uint32_t width;
    bool vectorised;
};

std::vector<requant_case> cases() {
    const std::vector<float> spread = spread_scales(23, 5);
    const float w = widest(spread);
    std::vector<float> ramp;  // ratios within a few units in the last place of halves
    for (int c = 0; c < 17; ++c) {
        ramp.push_back(0.0101f + 0.0001f * static_cast<float>(c));
    }
    return {
        {"spread scales into symmetric 16 bits", spread, {0}, w * 128.0f / 32767.0f, 0, -32767, 32767, 2, true},
        {"spread scales into symmetric 8 bits", spread, {0}, w * 128.0f / 127.0f, 0, -127, 127, 1, true},
        {"ratios of exact halves, 16 bits", {0.5f, 1.5f, 0.25f, 2.5f}, {0}, 1.0f, 0, -32767, 32767, 2, true},
        {"ratios of exact halves, 8 bits", {0.5f, 1.5f, 0.25f, 0.75f}, {0}, 1.0f, 0, -127, 127, 1, true},
        {"ratios next to halves, clamped", ramp, {0}, 0.0002f, 0, -32767, 32767, 2, true},
        {"ratios next to halves, 8 bits", ramp, {0}, 0.0202f, 0, -127, 127, 1, true},
        {"results far past the range", spread, {0}, w / 2000.0f, 0, -127, 127, 1, true},
        {"offsets on both sides", spread, {3, -7, 100, 0}, w * 64.0f / 32767.0f, 5, -32768, 32767, 2, true},
        {"an asymmetric 8-bit range", spread, {0}, w * 128.0f / 127.0f, -3, -128, 100, 1, true},
        {"a negative destination scale", spread, {0, 2}, -w * 128.0f / 32767.0f, 0, -32767, 32767, 2, true},
        {"offsets that wrap", {0.001f, 0.002f}, {INT32_MAX, INT32_MIN}, 1e6f, 0, -32767, 32767, 2, true},
        {"a zero scale", {0.0f, 0.01f}, {0}, 0.001f, 0, -32767, 32767, 2, true},
        {"non-finite channel scales", {0.01f, kInf, kNaN, -kInf}, {0}, 0.001f, 0, -32767, 32767, 2, false},
        {"a 16-bit range stored in 8 bits", spread, {0}, w * 128.0f / 32767.0f, 0, -32767, 32767, 1, false},
        {"a destination offset past the exact bound", spread, {0}, 0.001f, 1 << 23, -32767, 32767, 2, false},
    };
}

std::vector<ozm_nn_quant_tf> channels_of(const requant_case& c, uint32_t n) {
    std::vector<ozm_nn_quant_tf> out(n);
    for (uint32_t k = 0; k < n; ++k) {
        out[k].scale = c.scales[k % c.scales.size()];
        out[k].offset = c.offsets[k % c.offsets.size()];
        out[k].qmin = -128;
        out[k].qmax = 127;
    }
    return out;
}

// The stored element i of a run, widened as the formula's result is
// narrowed: its low 8 or 16 bits.
int32_t stored(const std::vector<uint8_t>& out, uint64_t i, uint32_t width) {
    if (width == 1) {
        return static_cast<int8_t>(out[i]);
    }
    int16_t v = 0;
    std::memcpy(&v, out.data() + 2 * i, 2);
    return v;
}

int32_t narrowed(int32_t v, uint32_t width) {
    return width == 1 ? static_cast<int8_t>(v) : static_cast<int16_t>(v);
}

TEST(channel_requant, EveryFormWritesTheElementFormula) {
    // Every code twice over in a shuffled order, and a tail of 37 that no
    // step of 16 or 32 covers.
    std::vector<uint8_t> codes;
    for (int rep = 0; rep < 2; ++rep) {
        for (int v = 0; v < 256; ++v) {
            codes.push_back(static_cast<uint8_t>(v));
        }
    }
    std::mt19937 rng(3);
    std::shuffle(codes.begin(), codes.end(), rng);
    for (int k = 0; k < 37; ++k) {
        codes.push_back(static_cast<uint8_t>(k * 71));
    }
    const uint64_t n = codes.size();
    constexpr uint32_t kChannels = 45;

    // Runs of consecutive channels alone seek no line past the first channel
    // without one; every entry point still writes the formula.
    using runs = ozm_nn_channel_requant::runs;
    for (const auto which : {ozm_nn_channel_requant::lanes::widest, ozm_nn_channel_requant::lanes::baseline})
    for (const runs use : {runs::any, runs::consecutive_channels})
    for (const requant_case& c : cases()) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(which == ozm_nn_channel_requant::lanes::widest ? "widest lanes" : "baseline lanes");
        SCOPED_TRACE(use == runs::any ? "any runs" : "consecutive channels");
        const std::vector<ozm_nn_quant_tf> channels = channels_of(c, kChannels);
        const ozm_nn_channel_requant requant(channels, c.dst_scale, c.dst_offset, c.qmin, c.qmax,
                                             c.width, which, use);
        EXPECT_EQ(requant.vectorised(), c.vectorised);
        auto expect_run = [&](const std::vector<uint8_t>& out, uint64_t count, uint64_t first,
                              bool per_lane, uint64_t step) {
            for (uint64_t i = 0; i < count; ++i) {
                const uint64_t ch = per_lane ? first + i : first;
                const int32_t q = static_cast<int8_t>(codes[(i * step) % n]);
                const int32_t want = formula(q, channels[ch], c.dst_scale, c.dst_offset, c.qmin, c.qmax);
                ASSERT_EQ(stored(out, i, c.width), narrowed(want, c.width))
                    << "channel " << ch << " code " << q << " element " << i;
                ASSERT_EQ(requant.value(ch, q), want);
            }
        };
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            std::vector<uint8_t> out(n * c.width, 0xEE);
            requant.run(out.data(), codes.data(), n, 1, ch);
            expect_run(out, n, ch, false, 1);
        }
        // A strided source: every third code.
        std::vector<uint8_t> strided(3 * n);
        for (uint64_t i = 0; i < 3 * n; ++i) {
            strided[i] = codes[i % n];
        }
        for (uint32_t ch = 0; ch < kChannels; ch += 7) {
            std::vector<uint8_t> out(n * c.width, 0xEE);
            requant.run(out.data(), strided.data(), n, 3, ch);
            expect_run(out, n, ch, false, 3);
        }
        // Runs shorter than a step and just past one (a depthwise channel's
        // nine weights), packed and strided, from every offset into the codes.
        for (const uint64_t count : {uint64_t{1}, uint64_t{9}, uint64_t{15}, uint64_t{16}, uint64_t{17}}) {
            for (const uint64_t step : {uint64_t{1}, uint64_t{3}}) {
                for (uint64_t at = 0; at + count * step <= 3 * n; at += 41) {
                    const uint32_t ch = static_cast<uint32_t>(at % kChannels);
                    std::vector<uint8_t> out(count * c.width, 0xEE);
                    requant.run(out.data(), strided.data() + at, count, step, ch);
                    for (uint64_t i = 0; i < count; ++i) {
                        const int32_t q = static_cast<int8_t>(strided[at + i * step]);
                        const int32_t want = formula(q, channels[ch], c.dst_scale, c.dst_offset, c.qmin, c.qmax);
                        ASSERT_EQ(stored(out, i, c.width), narrowed(want, c.width))
                            << count << " codes " << step << " apart, channel " << ch << " element " << i;
                    }
                }
            }
        }
        // One element of each channel from `first` on, at every offset into
        // the codes so that each channel meets every code.
        for (uint64_t shift = 0; shift < n; shift += 5) {
            std::vector<uint8_t> window(kChannels);
            for (uint32_t k = 0; k < kChannels; ++k) {
                window[k] = codes[(shift + k) % n];
            }
            for (uint64_t first : {uint64_t{0}, uint64_t{3}}) {
                const uint64_t count = kChannels - first;
                std::vector<uint8_t> out(count * c.width, 0xEE);
                requant.run_channels(out.data(), window.data() + first, count, first);
                for (uint64_t i = 0; i < count; ++i) {
                    const int32_t q = static_cast<int8_t>(window[first + i]);
                    const int32_t want =
                        formula(q, channels[first + i], c.dst_scale, c.dst_offset, c.qmin, c.qmax);
                    ASSERT_EQ(stored(out, i, c.width), narrowed(want, c.width))
                        << "channel " << first + i << " code " << q;
                }
            }
        }
    }
}

}  // namespace
