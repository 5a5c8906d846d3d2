#ifndef OZM_NN_CHANNEL_REQUANT_H
#define OZM_NN_CHANNEL_REQUANT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/ozm_nn_quant.h"

// Signed 8-bit per-channel weights re-expressed in one per-tensor
// quantisation: the element of channel c with code q becomes
//   clamp(requantise(q; scale_c, offset_c -> scale, offset), qmin, qmax)
// stored as its low 8 or 16 bits.
//
// Packed runs take a vector form where the records allow it, which computes
// the same single-precision operations in the same order and therefore the
// same bits. Each step of the formula never decreases as the quotient
// real / scale grows, so clamping the quotient to the two quotients whose
// results are qmin and qmax before rounding gives the clamped result with no
// integer clamp, keeps every rounded value far below 2^23 (where the
// rounding is exact as trunc(x + copysign(0.5 - 2^-25, x))), and lets the
// narrowing to the stored width saturate without changing any value.
class ozm_nn_channel_requant {
public:
    // The vector form: the widest the processor has, or the one every
    // processor of the target runs; both write the same bits.
    enum class lanes { widest, baseline };
    // What the runs will be: any, or only runs of consecutive channels
    // (run_channels), which take the channels' lines only when every
    // channel has one; then no line is sought past the first channel
    // without one, and run takes the quotient form for every channel.
    enum class runs { any, consecutive_channels };

    // `channels` outlives the object; dst_width is 1 or 2.
    ozm_nn_channel_requant(const std::vector<ozm_nn_quant_tf>& channels, float dst_scale,
                           int32_t dst_offset, int32_t qmin, int32_t qmax, uint32_t dst_width,
                           lanes which = lanes::widest, runs use = runs::any);

    // The element formula, clamped, before it is narrowed.
    int32_t value(uint64_t c, int32_t q) const;

    // n elements of channel c, src_step source bytes apart, written packed.
    void run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t src_step, uint64_t c) const;
    // n packed elements of the channels first, first + 1, ...
    void run_channels(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t first) const;

    // `rows` runs of n packed elements, run r at dst + r * dst_row and
    // src + r * src_row bytes, of channel first + r * channel_step: the
    // rows of a tiled layout, one channel each.
    struct row_block {
        uint8_t* dst;
        uint64_t dst_row;
        const uint8_t* src;
        uint64_t src_row;
        uint64_t rows;
        uint64_t n;
        uint64_t first;
        uint64_t channel_step;
    };
    void run_rows(const row_block& b) const;

    // Whether packed runs take the vector form (for the tests).
    bool vectorised() const { return vector_; }

    // The bounds that allow the vector form, for every channel: a finite
    // scale (the quotient is then never NaN), and a destination range and
    // offset whose quotient bounds are exact and far below 2^23.
    struct bounds {
        float scale;   // of the destination
        float lo, hi;  // the quotient's clamp: qmin + offset, qmax + offset
        int32_t offset;
    };

    // A channel's results as sign(q) x ((|q| x mul + add) >> shift), clamped,
    // where that gives the formula's results for every code; shift 0 where
    // it does not.
    struct line {
        int32_t mul;
        int32_t add;
        int32_t shift;
        bool clamp;  // false when no code's result leaves the range
    };

    // Channel records in arrays of their own, from a run's first element's
    // channel on: the runs whose consecutive elements are consecutive
    // channels read them as vectors.
    struct line_lanes {
        const int32_t* mul;
        const int32_t* add;
        const int32_t* shift;
    };

    // The entry points of one lane form, defined with them.
    struct kernels;

private:
    line line_of(size_t c) const;
    void store(uint8_t* dst, uint64_t i, int32_t v) const;

    const kernels* form_;  // of the chosen lanes
    const std::vector<ozm_nn_quant_tf>& channels_;
    bounds b_;
    int32_t qmin_;
    int32_t qmax_;
    uint32_t width_;
    bool vector_;
    std::vector<line> lines_;  // per channel, or empty
    // The channels' lines field by field when every channel has one, else
    // empty; otherwise their scales and offsets, when the vector form
    // serves (no offsets where they and the destination's are all 0).
    // Empty where they could not be allocated.
    std::vector<int32_t> line_mul_, line_add_, line_shift_;
    std::vector<float> scales_;
    std::vector<int32_t> offsets_;
};

#endif
