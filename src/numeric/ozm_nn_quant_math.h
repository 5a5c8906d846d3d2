#ifndef OZM_NN_QUANT_MATH_H
#define OZM_NN_QUANT_MATH_H

#include <cmath>
#include <cstdint>

// The rounding and integer conversions that every quantised conversion of
// numeric support shares. Results are bit-exact: nothing here may be
// contracted or reassociated.

// Nearest integer, halves away from zero, for every float. Below 2^31 the
// fraction x - trunc(x) is exact (from 2^24 on it is 0), so comparing it
// with one half decides the rounding exactly; beyond, every float is
// already integral. Written without branches so that loops over it
// vectorise.
inline float ozm_nn_round(float x) {
    const bool small = std::fabs(x) < 2147483648.0f;  // false for NaN
    const float inside = small ? x : 0.0f;
    const int32_t t = static_cast<int32_t>(inside);
    const float f = inside - static_cast<float>(t);
    const int32_t up = (f >= 0.5f ? 1 : 0) - (f <= -0.5f ? 1 : 0);
    return small ? static_cast<float>(t + up) : x;
}

inline double ozm_nn_round(double x) { return std::round(x); }

// Toward zero, saturating at the 32-bit bounds; NaN gives 0.
inline int32_t ozm_nn_to_int32(float x) {
    const bool above = x >= 2147483648.0f;
    const bool below = x < -2147483648.0f;
    const bool inside = x >= -2147483648.0f && x < 2147483648.0f;  // false for NaN
    const int32_t v = static_cast<int32_t>(inside ? x : 0.0f);
    return above ? INT32_MAX : (below ? INT32_MIN : v);
}

inline int32_t ozm_nn_to_int32(double x) {
    if (x >= 2147483648.0) {
        return INT32_MAX;
    }
    if (x > -2147483649.0) {
        return static_cast<int32_t>(x);
    }
    return x < 0.0 ? INT32_MIN : 0;
}

// Toward zero, saturating at the 64-bit bounds; NaN gives 0.
inline int64_t ozm_nn_to_int64(float x) {
    if (x >= 9223372036854775808.0f) {
        return INT64_MAX;
    }
    if (x >= -9223372036854775808.0f) {
        return static_cast<int64_t>(x);
    }
    return x < 0.0f ? INT64_MIN : 0;
}

// 32-bit integer sum that wraps instead of overflowing.
inline int32_t ozm_nn_wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// x in units of s, shifted by the offset o: to-int32(round(x / s) - o).
inline int32_t ozm_nn_quantise(float x, float s, int32_t o) {
    return ozm_nn_to_int32(ozm_nn_round(x / s) - static_cast<float>(o));
}

// q of (s1, o1) re-expressed in (s2, o2); the product is formed before the
// division.
inline int32_t ozm_nn_requantise(int32_t q, float s1, int32_t o1, float s2, int32_t o2) {
    float real = s1 * static_cast<float>(ozm_nn_wrapping_add(q, o1));
    return ozm_nn_to_int32(ozm_nn_round(real / s2) - static_cast<float>(o2));
}

inline float ozm_nn_dequantise(int32_t q, float s, int32_t o) {
    return s * static_cast<float>(ozm_nn_wrapping_add(o, q));
}

inline int32_t ozm_nn_clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A scale that can be divided by: finite and not zero.
inline bool ozm_nn_is_divisor_scale(float s) { return std::isfinite(s) && s != 0.0f; }

// std::fmax and std::fmin with the ordered cases decided in line: a value
// strictly beyond the other is the result. Equal values (the two zeros
// among them) and NaNs are left to the library, so every result, the sign
// of a zero included, is the library's; the reductions over a layer's
// channels then cost a compare each instead of a call.
inline float ozm_nn_fmax(float a, float b) {
    if (a > b) {
        return a;
    }
    if (b > a) {
        return b;
    }
    return std::fmax(a, b);
}

inline float ozm_nn_fmin(float a, float b) {
    if (a < b) {
        return a;
    }
    if (b < a) {
        return b;
    }
    return std::fmin(a, b);
}

#endif
