#include "numeric/ozm_nn_channel_requant.h"

#include <cmath>
#include <cstring>
#include <new>

#include "numeric/ozm_nn_quant_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// On x86 the vector form is built a second time for AVX2 and chosen at run
// time when the processor has it; the baseline (SSE2 there, NEON on
// aarch64) has four lanes. Both compute the same operations in the same
// order, so the bits agree.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OZM_NN_REQUANT_AVX2 1
#include <immintrin.h>
#else
#define OZM_NN_REQUANT_AVX2 0
#endif

// Each returns how many elements it wrote (whole steps); indexed by the
// stored width less one.
struct ozm_nn_channel_requant::kernels {
    uint64_t (*one[2])(const bounds&, float, int32_t, uint8_t*, const uint8_t*, uint64_t);
    uint64_t (*lanes[2])(const bounds&, const float*, const int32_t*, uint8_t*, const uint8_t*,
                         uint64_t);
    uint64_t (*unbiased_lanes[2])(const bounds&, const float*, uint8_t*, const uint8_t*, uint64_t);
    uint64_t (*line[2])(const line&, int32_t, int32_t, uint8_t*, const uint8_t*, uint64_t);
    uint64_t (*rows[2])(const row_block&, const ozm_nn_channel_requant::line*,
                        const ozm_nn_quant_tf*, const bounds&,
                        int32_t, int32_t);
    uint64_t (*line_lanes[2])(const ozm_nn_channel_requant::line_lanes&, int32_t, int32_t,
                              uint8_t*, const uint8_t*, uint64_t);
    uint32_t (*near_ends)(const ozm_nn_channel_requant::line&, uint8_t*);
};

namespace {

using lane_form = ozm_nn_channel_requant::kernels;

// Below 2^23, trunc(|x| + (0.5 - 2^-25)) is |x| rounded half away from zero:
// adding a half would carry 0.5 - 2^-25 up to 1.
constexpr float kHalfBelow = 0.5f - 0x1p-25f;

// Quotient bounds and offsets of the vector form stay below this.
constexpr int64_t kExactBound = int64_t{1} << 22;

namespace baseline {
#define OZM_NN_REQUANT_LANES 4
#include "numeric/ozm_nn_channel_requant_lanes.inc"
#undef OZM_NN_REQUANT_LANES
}  // namespace baseline

#if OZM_NN_REQUANT_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
#define OZM_NN_REQUANT_LANES 8
#include "numeric/ozm_nn_channel_requant_lanes.inc"
#undef OZM_NN_REQUANT_LANES
}  // namespace wide
#pragma GCC pop_options
#endif

const lane_form& form_of(ozm_nn_channel_requant::lanes which) {
#if OZM_NN_REQUANT_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (which == ozm_nn_channel_requant::lanes::widest && avx2) {
        return wide::kForm;
    }
#endif
    (void)which;
    return baseline::kForm;
}

bool within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Scales whose products with the codes and quotients stay normal floats,
// where the rounding error of each operation is relative.
constexpr float kNormalLow = 0x1p-126f;
constexpr float kNormalHigh = 0x1p100f;

// The codes -128 .. -1, which with 0 decide a channel's line.
struct negative_codes {
    uint8_t codes[128];
    constexpr negative_codes() : codes() {
        for (int j = 0; j < 128; ++j) {
            codes[j] = static_cast<uint8_t>(128 + j);
        }
    }
};
constexpr negative_codes kNegativeCodes;

// Elements gathered from a strided source into a packed scratch at a time.
constexpr uint64_t kChunk = 256;

}  // namespace

ozm_nn_channel_requant::ozm_nn_channel_requant(const std::vector<ozm_nn_quant_tf>& channels,
                                               float dst_scale, int32_t dst_offset, int32_t qmin,
                                               int32_t qmax, uint32_t dst_width, lanes which,
                                               runs use)
    : form_(&form_of(which)),
      channels_(channels),
      b_{dst_scale, 0.0f, 0.0f, dst_offset},
      qmin_(qmin),
      qmax_(qmax),
      width_(dst_width),
      vector_(false) {
    const int64_t top = dst_width == 1 ? 127 : 32767;
    const int64_t lo = static_cast<int64_t>(qmin) + dst_offset;
    const int64_t hi = static_cast<int64_t>(qmax) + dst_offset;
    bool ok = (dst_width == 1 || dst_width == 2) && qmin <= qmax && within(qmin, -top - 1, top) &&
              within(qmax, -top - 1, top) && within(dst_offset, -kExactBound, kExactBound) &&
              within(lo, -kExactBound, kExactBound) && within(hi, -kExactBound, kExactBound) &&
              ozm_nn_is_divisor_scale(dst_scale);
    for (size_t c = 0; ok && c < channels.size(); ++c) {
        ok = std::isfinite(channels[c].scale);
    }
    b_.lo = static_cast<float>(lo);
    b_.hi = static_cast<float>(hi);
    vector_ = ok;
    bool whole_offsets = dst_offset == 0 && qmin == -qmax;
    for (size_t c = 0; whole_offsets && c < channels.size(); ++c) {
        whole_offsets = channels[c].offset == 0;
    }
    if (!vector_) {
        return;
    }
    if (whole_offsets) {
        try {
            lines_.resize(channels.size());
        } catch (const std::bad_alloc&) {
            whole_offsets = false;  // every channel takes the quotient form
        }
    }
    bool every_line = whole_offsets;
    for (size_t c = 0; c < lines_.size(); ++c) {
        lines_[c] = line_of(c);
        every_line = every_line && lines_[c].shift > 0;
        if (!every_line && use == runs::consecutive_channels) {
            lines_.clear();
            break;
        }
    }
    try {
        if (every_line) {
            line_mul_.resize(channels.size());
            line_add_.resize(channels.size());
            line_shift_.resize(channels.size());
            for (size_t c = 0; c < channels.size(); ++c) {
                line_mul_[c] = lines_[c].mul;
                line_add_[c] = lines_[c].add;
                line_shift_[c] = lines_[c].shift;
            }
        } else {
            bool unbiased = dst_offset == 0;
            scales_.resize(channels.size());
            for (size_t c = 0; c < channels.size(); ++c) {
                scales_[c] = channels[c].scale;
                unbiased = unbiased && channels[c].offset == 0;
            }
            if (!unbiased) {
                offsets_.resize(channels.size());
                for (size_t c = 0; c < channels.size(); ++c) {
                    offsets_[c] = channels[c].offset;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // run_channels gathers the records a chunk at a time instead
        line_mul_.clear();
        line_add_.clear();
        line_shift_.clear();
        scales_.clear();
        offsets_.clear();
    }
}

// With no offsets and a symmetric range the formula is odd in q (each step
// is), so the codes 0 .. 128 decide it. Their results are those of
// round(q x scale_c / scale), which is a line of q while no product lies
// within about 2^-16 of a half: the line is taken from the ratio, and kept
// only if it gives every one of the formula's results (computed here by the
// quotient form), so the bits never depend on how close the ratio came.
ozm_nn_channel_requant::line ozm_nn_channel_requant::line_of(size_t c) const {
    const line none{0, 0, 0, true};
    const float scale = channels_[c].scale;
    if (!(scale > 0.0f) || !(b_.scale > 0.0f)) {
        return none;
    }
    // ratio = m x 2^exponent with 0.5 <= m < 1; a quotient of two positive
    // finite floats is a normal double.
    const double ratio = static_cast<double>(scale) / static_cast<double>(b_.scale);
    uint64_t bits = 0;
    std::memcpy(&bits, &ratio, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
    // mul = ratio x 2^shift lies below 2^23, so |q| x mul + add < 2^31; for
    // 8-bit results below 2^16 and the shift at most 23, which the 16-bit
    // lanes need and is precise enough for results of 7 bits.
    const int top = width_ == 1 ? 16 : 23;
    const int most = width_ == 1 ? 23 : 30;
    const int shift = top - exponent > most ? most : top - exponent;
    if (shift < 1) {
        return none;
    }
    // Any mul serves that the check below accepts; the nearest is likeliest.
    const double mul = ratio * static_cast<double>(int64_t{1} << shift) + 0.5;
    if (!(mul < static_cast<double>(kExactBound * 2))) {
        return none;
    }
    line l{static_cast<int32_t>(mul), int32_t{1} << (shift - 1), shift, true};
    // The largest result is that of -128 (odd, so that of 128).
    l.clamp = ((128 * l.mul + l.add) >> l.shift) > qmax_;
    // 0 gives 0 on both (a zero quotient, and qmin <= 0 <= qmax); the line's
    // algebra gives sign(q) x L(|q|) with L(a) = floor((a mul + add) /
    // 2^shift) = floor(a mul / 2^shift + 1/2), and the formula gives
    // sign(q) x floor(x(a) + 1/2) with x(a) = fl(fl(scale x a) / s). Both
    // are clamped alike, so the line holds where L(a) is floor(x(a) + 1/2)
    // for a = 1 .. 128.
    const bool normal = scale >= kNormalLow && scale <= kNormalHigh && b_.scale >= kNormalLow &&
                        b_.scale <= kNormalHigh;
    if (!normal) {
        const lane_form& f = *form_;
        uint8_t exact[256];
        uint8_t on_line[256];
        f.one[width_ - 1](b_, scale, 0, exact, kNegativeCodes.codes, 128);
        f.line[width_ - 1](l, qmin_, qmax_, on_line, kNegativeCodes.codes, 128);
        return std::memcmp(exact, on_line, 128 * width_) == 0 ? l : none;
    }
    // With both scales normal (and the quotient below 2^29), x(a) lies within
    // 2^-22.99 x r of r = a x scale / s, and a mul / 2^shift within a / 2 +
    // 2^-53 r units of 2^-shift of r, since mul is ratio x 2^shift rounded.
    // In units of 2^-shift the two differ by less than
    //   bound = a + (a mul >> 22) + 2,
    // so the floors agree wherever the fraction of (a mul + add) / 2^shift
    // keeps that far from both ends; the few codes nearer an end are
    // computed by the formula.
    uint8_t near[128];
    const uint32_t count = form_->near_ends(l, near);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t a = near[k];
        const int32_t on_line = (a * l.mul + l.add) >> shift;
        if (value(c, -a) != ozm_nn_clamp(-on_line, qmin_, qmax_)) {
            return none;
        }
    }
    return l;
}

int32_t ozm_nn_channel_requant::value(uint64_t c, int32_t q) const {
    const ozm_nn_quant_tf& ch = channels_[c];
    return ozm_nn_clamp(ozm_nn_requantise(q, ch.scale, ch.offset, b_.scale, b_.offset), qmin_,
                        qmax_);
}

void ozm_nn_channel_requant::store(uint8_t* dst, uint64_t i, int32_t v) const {
    if (width_ == 1) {
        dst[i] = static_cast<uint8_t>(v);
    } else {
        const int16_t half = static_cast<int16_t>(v);
        std::memcpy(dst + i * 2, &half, 2);
    }
}

void ozm_nn_channel_requant::run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t src_step,
                                 uint64_t c) const {
    uint64_t i = 0;
    if (vector_) {
        const ozm_nn_quant_tf& ch = channels_[c];
        const lane_form& f = *form_;
        const bool on_line = !lines_.empty() && lines_[c].shift > 0;
        auto kernel = [&](uint8_t* out, const uint8_t* in, uint64_t m) {
            return on_line ? f.line[width_ - 1](lines_[c], qmin_, qmax_, out, in, m)
                           : f.one[width_ - 1](b_, ch.scale, ch.offset, out, in, m);
        };
        if (src_step == 1) {
            i = kernel(dst, src, n);
        } else {
            uint8_t packed[kChunk];
            while (n - i >= 16) {
                const uint64_t m = n - i < kChunk ? (n - i) & ~uint64_t{15} : kChunk;
                for (uint64_t j = 0; j < m; ++j) {
                    packed[j] = src[(i + j) * src_step];
                }
                i += kernel(dst + i * width_, packed, m);
            }
        }
    }
    for (; i < n; ++i) {
        store(dst, i, value(c, static_cast<int8_t>(src[i * src_step])));
    }
}

void ozm_nn_channel_requant::run_channels(uint8_t* dst, const uint8_t* src, uint64_t n,
                                          uint64_t first) const {
    uint64_t i = 0;
    if (vector_ && !line_shift_.empty()) {
        const line_lanes lines{line_mul_.data() + first, line_add_.data() + first,
                               line_shift_.data() + first};
        i = form_->line_lanes[width_ - 1](lines, qmin_, qmax_, dst, src, n);
    } else if (vector_ && !scales_.empty() && offsets_.empty()) {
        i = form_->unbiased_lanes[width_ - 1](b_, scales_.data() + first, dst, src, n);
    } else if (vector_ && !scales_.empty()) {
        i = form_->lanes[width_ - 1](b_, scales_.data() + first, offsets_.data() + first, dst, src,
                                     n);
    } else if (vector_) {
        auto lanes = form_->lanes[width_ - 1];
        float scales[kChunk];
        int32_t offsets[kChunk];
        while (n - i >= 16) {
            const uint64_t m = n - i < kChunk ? (n - i) & ~uint64_t{15} : kChunk;
            for (uint64_t j = 0; j < m; ++j) {
                scales[j] = channels_[first + i + j].scale;
                offsets[j] = channels_[first + i + j].offset;
            }
            i += lanes(b_, scales, offsets, dst + i * width_, src + i, m);
        }
    }
    for (; i < n; ++i) {
        store(dst, i, value(first + i, static_cast<int8_t>(src[i])));
    }
}

void ozm_nn_channel_requant::run_rows(const row_block& b) const {
    uint64_t done = 0;
    if (vector_ && b.rows > 0) {
        done = form_->rows[width_ - 1](b, lines_.empty() ? nullptr : lines_.data(),
                                       channels_.data(), b_, qmin_, qmax_);
    }
    if (done == b.n) {
        return;
    }
    for (uint64_t r = 0; r < b.rows; ++r) {
        run(b.dst + r * b.dst_row + done * width_, b.src + r * b.src_row + done, b.n - done, 1,
            b.first + r * b.channel_step);
    }
}
