// Quantisation arithmetic of ozm_nn_helper: integer ranges, scale and offset
// in both directions, per-channel parameters and their reduction, the output
// rescaling triple and the record predicates.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_quant_math.h"

namespace {

constexpr float kEpsilon = FLT_EPSILON;  // 2^-23
// FLT_MIN is the smallest positive normal float, not the most negative value, so a maximum that
// starts from it stays above zero even if all inputs are negative.
constexpr float kSmallestNormal = FLT_MIN;
constexpr float kLargestFinite = FLT_MAX;

// The integer range of a kind and signedness, with the symmetric request
// applied: 0, 2 for a kind whose range is kept (other than NONE), 5 for a
// symmetric request on unsigned values. The range is written in every case.
uint32_t derive_range(ozm_nn_quant_type kind, bool is_signed, bool symmetric, int64_t& qmin,
                      int64_t& qmax) {
    uint32_t status = 0;
    if (!ozm_nn_quant::kind_range(kind, is_signed, qmin, qmax) && kind != OZM_NN_QUANT_NONE) {
        status = 2;
    }
    if (symmetric) {
        // Dropping the lowest code makes the range mirror around zero: -128 ... 127 becomes -127
        // ... 127. Unsigned values have no such mirror, so their range stays and 5 replaces an
        // earlier 2.
        if (is_signed) {
            qmin = -qmax;
        } else {
            status = 5;
        }
    }
    return status;
}

bool is_tf_kind(ozm_nn_quant_type kind) {
    return kind == OZM_NN_QUANT_TF8 || kind == OZM_NN_QUANT_TF16 || kind == OZM_NN_QUANT_TF32;
}

bool is_per_channel_kind(ozm_nn_quant_type kind) {
    return kind == OZM_NN_QUANT_TF8_PER_CHAN || kind == OZM_NN_QUANT_TF16_PER_CHAN ||
           kind == OZM_NN_QUANT_TF32_PER_CHAN;
}

// Smallest minimum and largest maximum over the per-channel ranges, from the
// starting values the reductions use.
void range_bounds(const ozm_nn_quant& q, float& lo, float& hi) {
    lo = kLargestFinite;
    hi = kSmallestNormal;
    for (const auto& r : q.per_channel_range) {
        lo = ozm_nn_fmin(lo, r.first);
        hi = ozm_nn_fmax(hi, r.second);
    }
}

// One value in the record's units, clamped to the unsigned range of T;
// the signed flag is not consulted.
template <class T>
uint32_t quantise_one(const ozm_nn_quant& q, float value, ozm_nn_quant_type kind, T& out) {
    // A record of another kind is refused with a zero result, because its scale and offset belong
    // to a different integer width.
    if (q.type != kind) {
        out = 0;
        return 2;
    }
    const int32_t v = ozm_nn_quantise(value, q.scale, q.offset);
    // Out-of-range results saturate and do not wrap: for uint8_t, 300 becomes 255 and -4 becomes
    // 0.
    out = static_cast<T>(ozm_nn_clamp(v, 0, std::numeric_limits<T>::max()));
    return 0;
}

}  // namespace

uint32_t ozm_nn_helper::set_quantized_range(ozm_nn_quant_tf& entry, ozm_nn_quant_type kind,
                                            bool is_signed, bool symmetric) {
    return derive_range(kind, is_signed, symmetric, entry.qmin, entry.qmax);
}

// Takes scale and offset as given and derives the real range from them by real = (q + offset) *
// scale. With codes 0 ... 255, scale 0.5 and offset -128 the range is -64 ... 63.5. The sums are
// 64-bit, so adding an offset to the 32-bit limits cannot overflow.
uint32_t ozm_nn_helper::re_quantization_delta_offset(ozm_nn_quant& q, float scale,
                                                     int32_t offset, bool symmetric) {
    q.scale = scale;
    q.offset = offset;
    uint32_t status = derive_range(q.type, q.is_signed, symmetric, q.qmin, q.qmax);
    q.min = static_cast<float>(q.qmin + offset) * scale;
    q.max = static_cast<float>(q.qmax + offset) * scale;
    // A symmetric record maps code 0 to real 0, which a non-zero offset contradicts. This is only
    // logged; the offset stays and the status does not change.
    if (offset != 0 && symmetric) {
        ozm_nn_logging::warn("Bad symetric quantization");
    }
    return status;
}

// Rebuilds the per-channel entries from the real ranges, one entry per range, so earlier entries
// are overwritten. For codes -127 ... 127 and a channel of -1.27 ... 1.27 the scale is 2.54 / 254
// = 0.01, and a symmetric request fixes the offset at 0.
uint32_t ozm_nn_helper::compute_per_channel_delta_offset(ozm_nn_quant& q, bool symmetric) {
    q.per_channel.resize(q.per_channel_range.size());
    for (size_t i = 0; i < q.per_channel.size(); ++i) {
        ozm_nn_quant_tf& entry = q.per_channel[i];
        ozm_nn_quant::kind_range(q.type, q.is_signed, entry.qmin, entry.qmax);
        if (symmetric && q.is_signed) {
            entry.qmin = -entry.qmax;
        }
        const float lo = q.per_channel_range[i].first;
        const float hi = q.per_channel_range[i].second;
        entry.scale = (hi - lo) / static_cast<float>(entry.qmax - entry.qmin);
        entry.offset = symmetric ? 0 : quant_offset(lo, hi, entry.qmin, entry.qmax, entry.scale);
    }
    return 0;
}

// Derives one tensor-wide record that covers the channels' ranges. Channels of -1 ... 2 and -3 ...
// 0.5 combine to -3 ... 2, and a symmetric request widens that to -3 ... 3, the larger magnitude
// on both sides.
uint32_t ozm_nn_helper::compute_global_quant(ozm_nn_quant& q, bool symmetric) {
    if (q.per_channel_range.empty()) {
        return 5;
    }
    float gmin = 0.0f;
    float gmax = 0.0f;
    range_bounds(q, gmin, gmax);
    q.qmin = 0;
    q.qmax = 0;
    if (symmetric) {
        const float a = std::fmax(std::fabs(gmin), std::fabs(gmax));
        gmin = -a;
        gmax = a;
    }
    return re_quantization(q, gmin, gmax, symmetric);
}

// Reduces a per-channel record to a per-tensor one, choosing the kind by how far the channel
// scales lie apart. It can change in as well: missing per-channel entries are computed into it,
// symmetric, before the scales are compared. Passing the same record as in and out is allowed for.
uint32_t ozm_nn_helper::channel_to_tensor_quant(ozm_nn_quant& in, ozm_nn_quant& out, bool force) {
    if (in.per_channel_range.empty()) {
        return 5;
    }
    if (in.per_channel.empty()) {
        compute_per_channel_delta_offset(in, true);
    }
    const ozm_nn_quant_type in_kind = in.type;
    out.is_signed = in.is_signed;
    if (&out != &in) {
        out.per_channel_range = in.per_channel_range;
    }

    float smax = kSmallestNormal;
    float smin = kLargestFinite;
    for (const auto& entry : in.per_channel) {
        smax = ozm_nn_fmax(smax, entry.scale);
        smin = ozm_nn_fmin(smin, entry.scale);
    }
    // Scales of 0.01 and 0.01005 give 1.005 and count as equal; 0.01 and 0.02 give 2, where one
    // shared scale would cost the finer channel precision.
    const float ratio = smax / smin;

    // Every range set below is the symmetric bound over out's channels.
    auto set_symmetric_range = [&out]() -> uint32_t {
        if (out.per_channel_range.empty()) {
            return 5;
        }
        float lo = 0.0f;
        float hi = 0.0f;
        range_bounds(out, lo, hi);
        const float a = std::fmax(std::fabs(lo), std::fabs(hi));
        out.qmin = 0;
        out.qmax = 0;
        return re_quantization(out, -a, a, true);
    };

    uint32_t status = 0;
    // The negated comparison also sends a NaN ratio down this path. Without force, 8-bit channels
    // move to TF16, whose finer steps make room for the spread; the other kinds have no wider
    // choice here and report 2 with type and range left alone.
    if (!(static_cast<double>(ratio) < 1.01) && !force) {
        if (in_kind == OZM_NN_QUANT_TF8_PER_CHAN) {
            out.type = OZM_NN_QUANT_TF16;
            status = set_symmetric_range();
        } else {
            status = 2;
        }
    } else {
        if (static_cast<double>(ratio) > 1.01 && force) {
            ozm_nn_logging::warn("Forcing per-tensor quantization, may result in accuracy loss.");
        }
        uint32_t extra = 0;
        // Force selects TF8 even for 16-bit channels. Without it the width is kept, and a kind
        // that is neither 8- nor 16-bit per-channel keeps its type, still gets a range and has 2
        // merged into the status.
        if (force || in_kind == OZM_NN_QUANT_TF8_PER_CHAN) {
            out.type = OZM_NN_QUANT_TF8;
        } else if (in_kind == OZM_NN_QUANT_TF16_PER_CHAN) {
            out.type = OZM_NN_QUANT_TF16;
        } else {
            extra = 2;
        }
        status = set_symmetric_range() | extra;
    }
    // The result describes the whole tensor, so the channel ranges go once the bound has been
    // taken from them. If in and out are the same record, the input loses them too.
    out.per_channel_range.clear();
    return status;
}

// Finds integers for the factor acc.scale / out.scale: an accumulator divided by 2^k, multiplied
// by m and divided by 2^p lands in output units. For scales 0.001 and 0.1 and an output range of
// -12.8 ... 12.7, k is 0 and the factor 0.01 becomes m = 41, p = 12, as 41 / 4096 is about
// 0.01001. The outputs are written after the last failure exit, so status 5 leaves them unchanged.
uint32_t ozm_nn_helper::calculate_mpk(const ozm_nn_quant& acc, const ozm_nn_quant& out, int& m,
                                      int& p, int& k) {
    // Both scales divide below; a zero, infinite or NaN one has no rescaling.
    if (!ozm_nn_is_divisor_scale(out.scale) || !ozm_nn_is_divisor_scale(acc.scale)) {
        return 5;
    }
    int shift = 0;
    // x becomes the largest output magnitude counted in accumulator steps. A TF16 accumulator is
    // already narrow enough, so it skips this and keeps k = 0.
    if (acc.type != OZM_NN_QUANT_TF16) {
        float x = out.max / acc.scale;
        if (out.min < 0.0f) {
            const float lower = -out.min / acc.scale;
            if (lower > x) {
                x = lower;
            }
        }
        // An output range without a positive extent needs no shift; a NaN
        // range cannot be placed at all.
        if (std::isnan(x) || std::isinf(x)) {
            return 5;
        }
        if (x > 0.0f) {
            // The shift brings the magnitude down to 15 bits plus sign: 100000 steps need 17 bits,
            // so k is 2. A need of 32 bits or more is only logged.
            const int bits = static_cast<int>(std::ceil(std::log2(x)));
            if (bits >= 32) {
                ozm_nn_logging::warn("warning: overflow in accumulator detected");
            }
            shift = bits > 15 ? bits - 15 : 0;
        }
    }
    const float r = acc.scale * std::ldexp(1.0f, shift) / out.scale;
    if (!std::isfinite(r)) {
        return 5;
    }
    k = shift;

    int best_p = 1;
    float best_error = 0.0f;
    // Tries each p and compares the factor it can represent with r. The cap of 32767 keeps m
    // within a signed 16-bit value, which makes a large p lose for large factors.
    for (int candidate = 1; candidate <= 15; ++candidate) {
        const double scaled = static_cast<double>(r) * std::ldexp(1.0, candidate);
        int32_t c = ozm_nn_to_int32(ozm_nn_round(static_cast<float>(scaled)));
        if (c > 32767) {
            c = 32767;
        }
        const float back = static_cast<float>(static_cast<double>(c) / std::ldexp(1.0, candidate));
        const float error = std::fabs(back - r);
        // The strict comparison keeps the smallest p among equal errors: 41 / 2^12 wins over 82 /
        // 2^13, the same value.
        if (candidate == 1 || error < best_error) {
            best_p = candidate;
            best_error = error;
        }
    }
    int32_t mult = ozm_nn_to_int32(ozm_nn_round(static_cast<double>(r) * std::ldexp(1.0, best_p)));
    if (mult > 32767) {
        mult = 32767;
    }
    p = best_p;
    m = mult;
    return 0;
}

uint32_t ozm_nn_helper::float_to_tf_quant(ozm_nn_quant& q, float value, uint8_t& out) {
    return quantise_one(q, value, OZM_NN_QUANT_TF8, out);
}

uint32_t ozm_nn_helper::float_to_tf_quant(ozm_nn_quant& q, float value, uint16_t& out) {
    return quantise_one(q, value, OZM_NN_QUANT_TF16, out);
}

bool ozm_nn_helper::is_quant_complete(const ozm_nn_quant& q) { return ozm_nn_quant::is_quant_complete(q); }

// Compares signedness and the real range; kind, scale and offset play no part. Two incomplete
// records count as equal. The tolerance is absolute, so near 1000, where floats lie 2^-14 apart,
// it amounts to exact equality.
bool ozm_nn_helper::is_same_range(const ozm_nn_quant& a, const ozm_nn_quant& b) {
    if (a.is_signed != b.is_signed) {
        return false;
    }
    const bool a_complete = is_quant_complete(a);
    const bool b_complete = is_quant_complete(b);
    if (!a_complete && !b_complete) {
        return true;
    }
    if (a_complete != b_complete) {
        return false;
    }
    return std::fabs(a.min - b.min) < kEpsilon && std::fabs(a.max - b.max) < kEpsilon;
}

// With kind NONE the answer is the scale stored in a TF record. With a named kind it is the step
// that the tensor's real range would have at that width: 25.5 spread over 255 steps gives 0.1. A
// step near zero is logged and still returned with 0.
uint32_t ozm_nn_helper::get_quant_delta(ozm_nn_tensor& t, double& delta, ozm_nn_quant_type kind) {
    const ozm_nn_quant& q = t.quantization();
    if (kind == OZM_NN_QUANT_NONE) {
        if (is_tf_kind(q.type)) {
            delta = q.scale;
            return 0;
        }
        // Neither the request nor the record names a width to divide by.
        return 2;
    }
    int64_t qmin = 0;
    int64_t qmax = 0;
    if (!ozm_nn_quant::kind_range(kind, true, qmin, qmax)) {
        return 2;
    }
    const float span = q.max - q.min;
    delta = static_cast<float>(static_cast<double>(span) / static_cast<double>(qmax - qmin));
    if (std::fabs(delta) < kEpsilon) {
        ozm_nn_logging::warn("Bad quantization: zero scale!");
    }
    return 0;
}

// Only the unsigned 8- and 16-bit types map to a kind; signed, 32-bit and float data get NONE.
ozm_nn_quant_type ozm_nn_helper::get_quant_type(const ozm_nn_data_type& type) {
    if (type == OZM_NN_DATA_UINT8) {
        return OZM_NN_QUANT_TF8;
    }
    if (type == OZM_NN_DATA_UINT16) {
        return OZM_NN_QUANT_TF16;
    }
    return OZM_NN_QUANT_NONE;
}

// Findings go to the log alone: the return value is 0 whether or not something was found, so a
// caller cannot branch on it.
uint32_t ozm_nn_helper::is_valid_quant(const ozm_nn_tensor& t) {
    const ozm_nn_quant& q = t.quantization();
    bool fault = false;
    if (is_tf_kind(q.type)) {
        // NaN is tested explicitly because it would pass the two epsilon comparisons, and an
        // integer range of 0 ... 0 is treated as never set.
        fault = std::isnan(q.min) || std::isnan(q.max) || std::isnan(q.scale) ||
                (q.qmin == 0 && q.qmax == 0) || q.max - q.min < kEpsilon || q.scale < kEpsilon;
    } else if (is_per_channel_kind(q.type)) {
        if (q.per_channel.empty() && q.per_channel_range.empty()) {
            fault = true;
        }
        for (const auto& r : q.per_channel_range) {
            if (r.second - r.first < kEpsilon) {
                fault = true;
            }
        }
    } else if (q.type != OZM_NN_QUANT_NONE) {
        fault = true;  // QMN8, QMN16, TF64 and kinds past the table
    }
    if (fault) {
        ozm_nn_logging::warn("Check quantization on tensor with ID : %u", t.id());
    }
    return 0;
}
