#include "runtime/wyx_convert_row.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// On x86 the row operations are built a second time for AVX2 and chosen at
// run time when the processor has it: the baseline build is SSE2, whose four
// lanes leave the conversions well below what the memory can carry. Both
// forms compute the same operations in the same order, so the bits agree.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WYX_CONVERT_AVX2 1
#include <immintrin.h>
#else
#define WYX_CONVERT_AVX2 0
#endif

namespace {

// Four lanes map onto one SSE or NEON register; the lane operations below
// are the scalar ones, written once more on vectors so that every compiler
// and target turns them into vector code.
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

// Elements per vector step of an operation: four vectors in the baseline
// form; a form may widen it for its own operations.
template <typename Op>
constexpr uint32_t kBlock = 16;

template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename Code>
constexpr uint32_t max_code() {
  return sizeof(Code) == 1 ? 0xFFu : 0xFFFFu;
}

// Sixteen codes to and from four vectors of 32-bit lanes. Every code value
// handled here lies in 0 .. 2^bits - 1.
#if defined(__SSE2__)
inline __m128i as_m128(v4i v) { return reinterpret_cast<__m128i>(v); }
inline v4i as_v4i(__m128i v) { return reinterpret_cast<v4i>(v); }

template <typename Code>
void load_codes16(const uint8_t* p, v4i out[4]) {
  const __m128i z = _mm_setzero_si128();
  if (sizeof(Code) == 1) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(b, z);
    const __m128i hi = _mm_unpackhi_epi8(b, z);
    out[0] = as_v4i(_mm_unpacklo_epi16(lo, z));
    out[1] = as_v4i(_mm_unpackhi_epi16(lo, z));
    out[2] = as_v4i(_mm_unpacklo_epi16(hi, z));
    out[3] = as_v4i(_mm_unpackhi_epi16(hi, z));
  } else {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    out[0] = as_v4i(_mm_unpacklo_epi16(a, z));
    out[1] = as_v4i(_mm_unpackhi_epi16(a, z));
    out[2] = as_v4i(_mm_unpacklo_epi16(b, z));
    out[3] = as_v4i(_mm_unpackhi_epi16(b, z));
  }
}

// `flip` is xored into every stored code (a signed destination's top bit).
template <typename Code>
void store_codes16(uint8_t* p, const v4i in[4], uint32_t flip = 0) {
  if (sizeof(Code) == 1) {
    const __m128i a = _mm_packs_epi32(as_m128(in[0]), as_m128(in[1]));
    const __m128i b = _mm_packs_epi32(as_m128(in[2]), as_m128(in[3]));
    const __m128i codes = _mm_packus_epi16(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), flip == 0 ? codes : _mm_xor_si128(codes, _mm_set1_epi8(static_cast<char>(flip))));
  } else {
    // The signed pack is exact on codes moved down by 32768; the top bit
    // of each 16-bit result then moves them back.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i back = _mm_set1_epi16(static_cast<short>(0x8000 ^ flip));
    const __m128i a = _mm_packs_epi32(_mm_sub_epi32(as_m128(in[0]), half), _mm_sub_epi32(as_m128(in[1]), half));
    const __m128i b = _mm_packs_epi32(_mm_sub_epi32(as_m128(in[2]), half), _mm_sub_epi32(as_m128(in[3]), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(a, back));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_xor_si128(b, back));
  }
}
#else
template <typename Code>
void load_codes16(const uint8_t* p, v4i out[4]) {
  typedef Code codes4 __attribute__((vector_size(4 * sizeof(Code))));
  for (int k = 0; k < 4; ++k) {
    codes4 c;
    std::memcpy(&c, p + k * sizeof c, sizeof c);
    out[k] = __builtin_convertvector(c, v4i);
  }
}

template <typename Code>
void store_codes16(uint8_t* p, const v4i in[4], uint32_t flip = 0) {
  typedef Code codes4 __attribute__((vector_size(4 * sizeof(Code))));
  for (int k = 0; k < 4; ++k) {
    const codes4 c = __builtin_convertvector(in[k], codes4) ^ static_cast<Code>(flip);
    std::memcpy(p + k * sizeof c, &c, sizeof c);
  }
}
#endif

v4f load_floats(const uint8_t* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store_floats(uint8_t* p, v4f v) { std::memcpy(p, &v, sizeof v); }

// a > b ? a : b and a < b ? a : b lane by lane (b when either is NaN).
#if defined(__SSE2__)
inline v4f pick_greater(v4f a, v4f b) { return reinterpret_cast<v4f>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b))); }
inline v4f pick_less(v4f a, v4f b) { return reinterpret_cast<v4f>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b))); }
#else
inline v4f pick_greater(v4f a, v4f b) { return a > b ? a : b; }
inline v4f pick_less(v4f a, v4f b) { return a < b ? a : b; }
#endif

// wyx_round_saturate on four lanes. Clamping to [0, qmax] before rounding
// gives the same codes as rounding first and saturating afterwards, and
// leaves nothing to clamp on the integer side. The clamped value c
// (0 <= c <= 65535) rounds half away from zero as trunc(c + (0.5 - 2^-25)):
// adding a half would carry c = 0.5 - 2^-25 up to 1; the slightly smaller
// addend carries every c >= k + 0.5 to k + 1 and no smaller c.
constexpr float kHalfBelow = 0.5f - 0x1p-25f;

v4i round_saturate(v4f v, uint32_t qmax) {
  const v4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const float top = static_cast<float>(qmax);
  const v4f c = pick_less(pick_greater(v, zero), v4f{top, top, top, top});
  return __builtin_convertvector(c + kHalfBelow, v4i);
}

// Element operations: a scalar form for tails and strided rows and a
// sixteen-element form for packed rows, built once per call from the
// arguments so the loops see only locals.

template <typename Code>
struct copy_op {
  using in_type = Code;
  using out_type = Code;
  Code flip;
  explicit copy_op(const wyx_convert_row_args& a) : flip(static_cast<Code>(a.in_mask ^ a.out_mask)) {}
  Code operator()(Code q) const { return static_cast<Code>(q ^ flip); }
  void block(const uint8_t* src, uint8_t* dst) const {
    v4i c[4];
    load_codes16<Code>(src, c);
    for (v4i& v : c) v ^= static_cast<int32_t>(flip);
    store_codes16<Code>(dst, c);
  }
};

template <typename Code>
struct dequantise_op {
  using in_type = Code;
  using out_type = float;
  float scale, offset;
  Code mask;
  explicit dequantise_op(const wyx_convert_row_args& a)
      : scale(a.in_scale), offset(a.in_offset), mask(static_cast<Code>(a.in_mask)) {}
  float operator()(Code q) const { return scale * (offset + static_cast<float>(static_cast<Code>(q ^ mask))); }
  void reals(const uint8_t* src, v4f out[4]) const {
    v4i c[4];
    load_codes16<Code>(src, c);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) out[k] = scale * (offset + __builtin_convertvector(c[k] ^ static_cast<int32_t>(mask), v4f));
  }
  void block(const uint8_t* src, uint8_t* dst) const {
    v4f r[4];
    reals(src, r);
    for (int k = 0; k < 4; ++k) store_floats(dst + 16 * k, r[k]);
  }
};

// How the vector forms quantise, chosen once per call from the arguments;
// every form writes the codes of the element formula.
//
// For a positive finite scale and a finite offset the element formula
// q(real) = round_saturate(real / scale - offset) never decreases as real
// grows, and with min <= max at most one range test holds. The range tests
// then become the bounds of the clamp before rounding: above max the clamp
// is [qmax, qmax], below min [0, 0], else [0, qmax]; a NaN takes the lower
// bound, as round_saturate maps it to 0. When q just above max is already
// qmax and q just below min already 0, the tests change nothing and go.
enum class quantise_form : uint8_t {
  general,    // any arguments: the element formula lane by lane
  clamped,    // range tests as clamp bounds
  unclamped,  // no range tests
  // 16-bit requantising only: no range tests and no clamp at all, every
  // code's quotient being within +-2^30 (see requantise_form_of)
  bounded,
};

quantise_form quantise_form_of(const wyx_convert_row_args& a, uint32_t qmax) {
  const float scale = a.out_scale, offset = a.out_offset;
  const float largest = std::numeric_limits<float>::max();
  if (!(scale > 0.0f && scale <= largest && std::fabs(offset) <= largest && a.out_min <= a.out_max))
    return quantise_form::general;
  const float above = std::nextafter(a.out_max, std::numeric_limits<float>::infinity());
  const float below = std::nextafter(a.out_min, -std::numeric_limits<float>::infinity());
  if (wyx_round_saturate(above / scale - offset, qmax) == qmax && wyx_round_saturate(below / scale - offset, qmax) == 0)
    return quantise_form::unclamped;
  return quantise_form::clamped;
}

// The clamp of the unclamped form. Below 0 and for NaN (which truncates to
// the lowest integer) the saturating 8-bit packs of SSE2 store 0 by
// themselves; the 16-bit codes are moved down by 32768 before their pack,
// and elsewhere the codes are narrowed without saturation, so there the
// lower bound is explicit. NaN passes pick_less(tops, v) unchanged.
template <typename Code>
v4f upper_bounded(v4f v, v4f tops) {
  const v4f c = pick_less(tops, v);
#if defined(__SSE2__)
  if (sizeof(Code) == 1) return c;
#endif
  return pick_greater(c, v4f{});
}

// Flips: whether the destination is signed, its codes' top bit flipped; an
// unsigned destination's rows skip the flip.
template <typename Code, quantise_form Form = quantise_form::general, bool Flips = true>
struct quantise_op {
  using in_type = float;
  using out_type = Code;
  float scale, offset, min, max;
  Code mask;
  explicit quantise_op(const wyx_convert_row_args& a)
      : scale(a.out_scale), offset(a.out_offset), min(a.out_min), max(a.out_max), mask(static_cast<Code>(a.out_mask)) {}
  Code operator()(float real) const {
    const uint32_t q = wyx_round_saturate(real / scale - offset, max_code<Code>());
    const uint32_t u = real > max ? max_code<Code>() : (real < min ? 0u : q);
    return static_cast<Code>(u ^ mask);
  }
  void block(const uint8_t* src, uint8_t* dst) const {
    v4i u[4];
    if (Form == quantise_form::general) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const v4f real = load_floats(src + 16 * k);
        const v4i q = round_saturate(real / scale - offset, max_code<Code>());
        u[k] = (real > max ? static_cast<int32_t>(max_code<Code>()) : (real < min ? 0 : q)) ^ static_cast<int32_t>(mask);
      }
      store_codes16<Code>(dst, u);
      return;
    }
    const float top = static_cast<float>(max_code<Code>());
    const v4f tops = {top, top, top, top};
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const v4f real = load_floats(src + 16 * k);
      v4f lo = {};
      v4f hi = tops;
      if (Form == quantise_form::clamped) {
        lo = reinterpret_cast<v4f>((real > max) & reinterpret_cast<v4i>(tops));
        hi = reinterpret_cast<v4f>(~(real < min) & reinterpret_cast<v4i>(tops));
      }
      const v4f v = real / scale - offset;
      const v4f c = Form == quantise_form::clamped ? pick_less(pick_greater(v, lo), hi) : upper_bounded<Code>(v, tops);
      u[k] = __builtin_convertvector(c + kHalfBelow, v4i);
    }
    store_codes16<Code>(dst, u, Flips ? mask : 0);
  }
};

// Requantising: the source's real value, clamped to the destination's
// range, quantised again. In the clamped form (settled for finite arguments,
// a positive destination scale and a range in order) the quotient and the
// difference after it never decrease as the real grows, so clamping the real
// to [min, max] gives the codes of clamping its quotient to the quotients of
// min and max; with the rounding's own clamp to [0, qmax] that is one clamp
// to [code_lo, code_hi], and the range tests go. The rounding never
// decreases either, so where code_lo rounds to 0 and code_hi to qmax the
// clamp gives the codes of rounding first and saturating then: the
// unclamped form bounds only what the rounding could not take, as the
// quantising rows do.
template <typename Code, quantise_form Form = quantise_form::general, bool Flips = true>
struct requantise_op {
  using in_type = Code;
  using out_type = Code;
  dequantise_op<Code> in;
  float scale, offset, min, max, lo, hi;
  Code mask;
  explicit requantise_op(const wyx_convert_row_args& a)
      : in(a), scale(a.out_scale), offset(a.out_offset), min(a.out_min), max(a.out_max), lo(a.code_lo),
        hi(a.code_hi), mask(static_cast<Code>(a.out_mask)) {}
  Code operator()(Code q) const {
    float real = in(q);
    real = real < min ? min : real;
    real = real > max ? max : real;
    return static_cast<Code>(wyx_round_saturate(real / scale - offset, max_code<Code>()) ^ mask);
  }
  void block(const uint8_t* src, uint8_t* dst) const {
    v4f r[4];
    in.reals(src, r);
    v4i u[4];
    if (Form == quantise_form::general) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        v4f real = r[k] < min ? min : r[k];
        real = real > max ? max : real;
        u[k] = round_saturate(real / scale - offset, max_code<Code>()) ^ static_cast<int32_t>(mask);
      }
      store_codes16<Code>(dst, u);
      return;
    }
    const float top = static_cast<float>(max_code<Code>());
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const v4f v = r[k] / scale - offset;
      const v4f c = Form == quantise_form::clamped ? pick_less(pick_greater(v, v4f{lo, lo, lo, lo}), v4f{hi, hi, hi, hi})
                                                   : upper_bounded<Code>(v, v4f{top, top, top, top});
      u[k] = __builtin_convertvector(c + kHalfBelow, v4i);
    }
    store_codes16<Code>(dst, u, Flips ? mask : 0);
  }
};

bool is_finite(float x) { return std::fabs(x) <= std::numeric_limits<float>::max(); }

// The requantising form of the arguments, and in the clamped form the
// bounds of the destination code, each computed as the element formula
// computes the code of min and max.
quantise_form requantise_form_of(const wyx_convert_row_args& a, uint32_t qmax, float& lo, float& hi) {
  if (!(is_finite(a.in_scale) && is_finite(a.in_offset) && a.out_scale > 0.0f && is_finite(a.out_scale) &&
        is_finite(a.out_offset) && is_finite(a.out_min) && is_finite(a.out_max) && a.out_min <= a.out_max))
    return quantise_form::general;
  const float top = static_cast<float>(qmax);
  const auto code = [&](float real) {
    const float v = real / a.out_scale - a.out_offset;
    return v > 0.0f ? (v < top ? v : top) : 0.0f;
  };
  lo = code(a.out_min);
  hi = code(a.out_max);
  const bool saturates = static_cast<uint32_t>(lo + kHalfBelow) == 0 && static_cast<uint32_t>(hi + kHalfBelow) == qmax;
  if (!saturates) return quantise_form::clamped;
  // Each step of the quotient v(u) = (in_scale x (in_offset + u)) / out_scale
  // - out_offset is monotone in the source code u, so v lies between its
  // values at the first and the last code. Within +-2^30 the rounding's
  // truncation cannot leave the 32-bit integers, and the unsigned saturating
  // pack of the codes gives the bounds 0 and qmax by itself.
  const auto quotient = [&](uint32_t u) {
    return a.in_scale * (a.in_offset + static_cast<float>(u)) / a.out_scale - a.out_offset;
  };
  const float limit = 0x1p30f;
  const float first = quotient(0), last = quotient(qmax);
  const bool bounded = qmax == 0xFFFFu && std::fabs(first) <= limit && std::fabs(last) <= limit;
  return bounded ? quantise_form::bounded : quantise_form::unclamped;
}

void settle_requantise(wyx_convert_row_args& a, uint32_t qmax) {
  a.quantise_form = static_cast<int32_t>(requantise_form_of(a, qmax, a.code_lo, a.code_hi));
}

// ---------------------------------------------------------------------------
// 8-bit requantising: 256 source codes, so the element formula is settled
// into a table once, and the vector forms write the table's codes by a rule
// found in it: a line in integer arithmetic where the codes lie on one (the
// usual case), a sum of a few steps where they change only a few times (a
// steep rescaling, which clamps nearly every code; a constant), else the
// table itself.

// g: the stored destination code of each unsigned source code.
bool find_steps(const uint8_t g[256], wyx_requant8& r) {
  r.steps = 0;
  r.base = g[0];
  for (uint32_t u = 1; u < 256; ++u) {
    if (g[u] == g[u - 1]) continue;
    if (r.steps == WYX_REQUANT8_STEPS_MAX) return false;
    r.at[r.steps] = static_cast<uint8_t>(u);
    r.rise[r.steps++] = static_cast<uint8_t>(g[u] - g[u - 1]);
  }
  return true;
}

// f: the unsigned destination code of each unsigned source code; slope: the
// real slope of the codes. The line is f(u) = floor((u x mul + 256 add) /
// 2^(8 + shift)) between the clamps lo and hi, f(0) and f(255) with
// `clamps`, else the saturation's 0 and 255: for each mul near the real
// slope, every code bounds `add` from both sides (from one side at a
// clamp), and any add inside all bounds gives every code. Slopes beyond 128
// would need shift 0, whose sums the signed packs of the vector forms
// cannot take.
bool find_line(const uint8_t f[256], double slope, bool clamps, wyx_requant8& r) {
  int32_t code[256];
  for (uint32_t u = 0; u < 256; ++u) code[u] = f[u];
  int32_t falls = 0;
  for (uint32_t u = 1; u < 256; ++u) falls |= code[u] < code[u - 1] ? 1 : 0;
  if (falls != 0) return false;
  constexpr int32_t kNear = 4;  // muls tried on either side of the nearest
  if (!(slope > 0.0 && slope * 512.0 <= static_cast<double>(65535 - kNear))) return false;
  int32_t shift = 8;
  while (slope * std::ldexp(1.0, 8 + shift) > static_cast<double>(65535 - kNear)) --shift;
  const auto nearest = static_cast<int32_t>(std::lround(slope * std::ldexp(1.0, 8 + shift)));
  const int32_t lo = clamps ? code[0] : 0, hi = clamps ? code[255] : 255, unit = 1 << shift;
  for (int32_t d = 0; d <= 2 * kNear; ++d) {
    const int32_t mul = nearest + (d % 2 == 0 ? d / 2 : -(d + 1) / 2);
    if (mul < 0) continue;
    int32_t add_min = -65535, add_max = 65535;
    int32_t product = 0;  // u x mul
    for (int32_t u = 0; u < 256; ++u, product += mul) {
      const int32_t h = product >> 8, c = code[u];
      add_min = std::max(add_min, c != lo ? c * unit - h : -65535);
      add_max = std::min(add_max, c != hi ? (c + 1) * unit - 1 - h : 65535);
    }
    if (add_min > add_max) continue;
    r.mul = static_cast<uint16_t>(mul);
    r.add = add_min;
    r.shift = static_cast<uint8_t>(shift);
    r.lo = static_cast<uint8_t>(lo);
    r.hi = static_cast<uint8_t>(hi);
    return true;
  }
  return false;
}

wyx_requant8 requant8_of(const wyx_convert_row_args& a);

// Sixteen packed elements in the baseline form.
template <typename Op>
void block(const Op& op, const uint8_t* src, uint8_t* dst) {
  op.block(src, dst);
}

// The 8-bit requantising maps of this form's lanes; other targets look the
// codes up.
#if defined(__SSE2__)
#define WYX_LANES_WIDE 0
#include "runtime/wyx_convert_lanes.inc"
#include "runtime/wyx_convert_requant8_lanes.inc"
#endif

constexpr uint32_t kGroupVector = 16;

#include "runtime/wyx_convert_row_loop.inc"

wyx_requant8 requant8_of(const wyx_convert_row_args& a) {
  wyx_requant8 r;
  uint8_t all[256];
  for (uint32_t x = 0; x < 256; ++x) all[x] = static_cast<uint8_t>(x);
  run_rows<requantise_op<uint8_t>>({all, 1, 0, r.codes, 1, 0, 256, 1}, a);
  r.in_flip = static_cast<uint8_t>(a.in_mask);
  r.out_flip = static_cast<uint8_t>(a.out_mask);
  // By unsigned source code: a signed source's codes are the table's halves
  // the other way round.
  uint8_t stored[256], unsigned_codes[256];
  std::memcpy(stored, r.codes + r.in_flip, 256 - r.in_flip);
  std::memcpy(stored + 256 - r.in_flip, r.codes, r.in_flip);
  for (uint32_t u = 0; u < 256; ++u) unsigned_codes[u] = static_cast<uint8_t>(stored[u] ^ r.out_flip);
  const double slope = static_cast<double>(a.in_scale) / static_cast<double>(a.out_scale);
  if (find_steps(stored, r))
    r.form = WYX_REQUANT8_STEPS;
  else
    r.form = find_line(unsigned_codes, slope, false, r) || find_line(unsigned_codes, slope, true, r) ? WYX_REQUANT8_LINE
                                                                                                      : WYX_REQUANT8_TABLE;
#if defined(__SSE2__)
  // The rule as the baseline rows write it, checked against every code.
  uint8_t written[256];
  with_codes(r, [&](const auto& map) { map_blocks(map, all, written, 256); });
  if (std::memcmp(written, r.codes, 256) != 0) r.form = WYX_REQUANT8_TABLE;
#endif
  return r;
}

template <typename Code>
void run_copy(const wyx_convert_rows& rows, const wyx_convert_row_args& args) {
  if (args.in_mask == args.out_mask && rows.src_step == static_cast<ptrdiff_t>(sizeof(Code)) &&
      rows.dst_step == static_cast<ptrdiff_t>(sizeof(Code))) {
    for (uint32_t r = 0; r < rows.n_mid; ++r)
      std::memcpy(rows.dst + static_cast<ptrdiff_t>(r) * rows.dst_row, rows.src + static_cast<ptrdiff_t>(r) * rows.src_row,
                  static_cast<size_t>(rows.n) * sizeof(Code));
    return;
  }
  run_rows<copy_op<Code>>(rows, args);
}

#if WYX_CONVERT_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

namespace wide {

typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

inline __m256i as_m256i(v8i v) { return reinterpret_cast<__m256i>(v); }
inline v8i as_v8i(__m256i v) { return reinterpret_cast<v8i>(v); }

// a > b ? a : b and a < b ? a : b lane by lane, as pick_greater and pick_less.
inline v8f pick_greater(v8f a, v8f b) { return reinterpret_cast<v8f>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b))); }
inline v8f pick_less(v8f a, v8f b) { return reinterpret_cast<v8f>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b))); }

inline v8f splat(float x) { return v8f{x, x, x, x, x, x, x, x}; }


// round_saturate on eight lanes.
inline v8i round_saturate(v8f v, uint32_t qmax) {
  const v8f c = pick_less(pick_greater(v, splat(0.0f)), splat(static_cast<float>(qmax)));
  return __builtin_convertvector(c + kHalfBelow, v8i);
}

template <typename Code>
void load_codes16(const uint8_t* p, v8i out[2]) {
  if (sizeof(Code) == 1) {
    out[0] = as_v8i(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    out[1] = as_v8i(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8))));
  } else {
    out[0] = as_v8i(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    out[1] = as_v8i(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))));
  }
}

// The in-lane packs interleave the two halves; the 64-bit permute puts
// the sixteen codes back in order.
template <typename Code>
void store_codes16(uint8_t* p, const v8i in[2]) {
  if (sizeof(Code) == 1) {
    const __m256i w = _mm256_permute4x64_epi64(_mm256_packs_epi32(as_m256i(in[0]), as_m256i(in[1])), 0xD8);
    const __m256i b = _mm256_packus_epi16(w, w);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8), _mm256_extracti128_si256(b, 1));
  } else {
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i w = _mm256_packs_epi32(_mm256_sub_epi32(as_m256i(in[0]), half), _mm256_sub_epi32(as_m256i(in[1]), half));
    const __m256i ordered = _mm256_permute4x64_epi64(w, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_xor_si256(ordered, _mm256_set1_epi16(static_cast<short>(0x8000))));
  }
}

inline v8f load_floats(const uint8_t* p) {
  v8f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_floats(uint8_t* p, v8f v) { std::memcpy(p, &v, sizeof v); }

template <typename Code>
void dequantise_reals(const dequantise_op<Code>& op, const uint8_t* src, v8f out[2]) {
  v8i c[2];
  load_codes16<Code>(src, c);
#pragma GCC unroll 2
  for (int k = 0; k < 2; ++k)
    out[k] = op.scale * (op.offset + __builtin_convertvector(c[k] ^ static_cast<int32_t>(op.mask), v8f));
}

template <typename Code>
void block(const dequantise_op<Code>& op, const uint8_t* src, uint8_t* dst) {
  v8f r[2];
  dequantise_reals(op, src, r);
  store_floats(dst, r[0]);
  store_floats(dst + 32, r[1]);
}

// Quantising takes 32 elements a step, four vectors as in the baseline form;
// the other operations keep sixteen.
template <typename Op>
constexpr uint32_t kBlock = 16;
template <typename Code, quantise_form Form, bool Flips>
constexpr uint32_t kBlock<quantise_op<Code, Form, Flips>> = 32;

// Thirty-two codes of 0 .. 2^bits - 1 from four vectors, each xored with
// `flip` when Flips. The in-lane packs interleave the vectors; a permute
// restores the order.
template <typename Code, bool Flips>
void store_codes32(uint8_t* p, const v8i in[4], uint32_t flip) {
  if (sizeof(Code) == 1) {
    const __m256i ab = _mm256_packs_epi32(as_m256i(in[0]), as_m256i(in[1]));
    const __m256i cd = _mm256_packs_epi32(as_m256i(in[2]), as_m256i(in[3]));
    const __m256i mixed = _mm256_packus_epi16(ab, cd);
    const __m256i codes = _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        Flips ? _mm256_xor_si256(codes, _mm256_set1_epi8(static_cast<char>(flip))) : codes);
  } else {
    const __m256i flips = _mm256_set1_epi16(static_cast<short>(flip));
    for (int k = 0; k < 2; ++k) {
      const __m256i w = _mm256_packus_epi32(as_m256i(in[2 * k]), as_m256i(in[2 * k + 1]));
      const __m256i codes = _mm256_permute4x64_epi64(w, 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), Flips ? _mm256_xor_si256(codes, flips) : codes);
    }
  }
}

template <typename Code, quantise_form Form, bool Flips>
void block(const quantise_op<Code, Form, Flips>& op, const uint8_t* src, uint8_t* dst) {
  v8i u[4];
  if (Form == quantise_form::general) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const v8f real = load_floats(src + 32 * k);
      const v8i q = round_saturate(real / op.scale - op.offset, max_code<Code>());
      u[k] = real > op.max ? static_cast<int32_t>(max_code<Code>()) : (real < op.min ? 0 : q);
    }
  } else {
    const v8f tops = splat(static_cast<float>(max_code<Code>()));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const v8f real = load_floats(src + 32 * k);
      v8f lo = splat(0.0f);
      v8f hi = tops;
      if (Form == quantise_form::clamped) {
        lo = reinterpret_cast<v8f>((real > op.max) & reinterpret_cast<v8i>(tops));
        hi = reinterpret_cast<v8f>(~(real < op.min) & reinterpret_cast<v8i>(tops));
      }
      const v8f v = real / op.scale - op.offset;
      // Both packs saturate: below 0 and NaN store 0 without a lower bound.
      const v8f c = Form == quantise_form::clamped ? pick_less(pick_greater(v, lo), hi) : pick_less(tops, v);
      u[k] = __builtin_convertvector(c + kHalfBelow, v8i);
    }
  }
  store_codes32<Code, Flips>(dst, u, op.mask);
}

template <typename Code, quantise_form Form, bool Flips>
constexpr uint32_t kBlock<requantise_op<Code, Form, Flips>> = Form == quantise_form::general ? 16 : 32;

// Whether a source offset is a whole number whose distance below 2^23 is a
// float, and that distance. Then for every 16-bit code u the subtraction
// (2^23 + u) - shifted has the exact result offset + u, so it rounds as the
// formula's offset + u does.
bool shifted_offset_of(float offset, float& shifted) {
  shifted = 0x1p23f - offset;
  return std::floor(offset) == offset && static_cast<double>(shifted) == 0x1p23 - static_cast<double>(offset);
}

// The bounded form of the 16-bit requantising rows, in a loop of its own so
// that its constants stay in registers. The codes are widened by unpacking
// them, which takes each 128-bit half's codes apart into two vectors; the
// saturating pack of the two puts them back in order, so no permute is
// needed, and it gives the bounds 0 and 65535. Unpacked with zeros, a code
// u is converted and the source's offset added. With a whole offset
// (WholeOffset), u is unpacked under the exponent of 2^23 instead, which
// makes the float 2^23 + u, and one subtraction of `shifted` = 2^23 - offset
// gives offset + u (see shifted_offset_of).
template <bool InFlip, bool OutFlip, bool WholeOffset>
struct bounded16_op {
  using in_type = uint16_t;
  using out_type = uint16_t;
  requantise_op<uint16_t, quantise_form::bounded, OutFlip> element;
  v8f in_scale, in_offset, shifted, out_scale, out_offset, half;
  __m256i in_flip, out_flip, high;
  explicit bounded16_op(const wyx_convert_row_args& a, float shifted_offset)
      : element(a), in_scale(splat(a.in_scale)), in_offset(splat(a.in_offset)), shifted(splat(shifted_offset)),
        out_scale(splat(a.out_scale)), out_offset(splat(a.out_offset)), half(splat(kHalfBelow)),
        in_flip(_mm256_set1_epi16(static_cast<short>(a.in_mask))),
        out_flip(_mm256_set1_epi16(static_cast<short>(a.out_mask))),
        high(_mm256_set1_epi16(WholeOffset ? 0x4B00 : 0)) {}
  uint16_t operator()(uint16_t q) const { return element(q); }
  __m256i codes(__m256i wide) const {
    const v8f sum = WholeOffset ? reinterpret_cast<v8f>(wide) - shifted : in_offset + __builtin_convertvector(as_v8i(wide), v8f);
    const v8f real = in_scale * sum;
    return as_m256i(__builtin_convertvector(real / out_scale - out_offset + half, v8i));
  }
};

template <bool InFlip, bool OutFlip, bool WholeOffset>
constexpr uint32_t kBlock<bounded16_op<InFlip, OutFlip, WholeOffset>> = 32;

template <bool InFlip, bool OutFlip, bool WholeOffset>
void block(const bounded16_op<InFlip, OutFlip, WholeOffset>& op, const uint8_t* src, uint8_t* dst) {
#pragma GCC unroll 2
  for (int k = 0; k < 2; ++k) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * k));
    if (InFlip) x = _mm256_xor_si256(x, op.in_flip);
    const __m256i lo = op.codes(_mm256_unpacklo_epi16(x, op.high));
    const __m256i hi = op.codes(_mm256_unpackhi_epi16(x, op.high));
    const __m256i packed = _mm256_packus_epi32(lo, hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * k), OutFlip ? _mm256_xor_si256(packed, op.out_flip) : packed);
  }
}

template <typename Code, quantise_form Form, bool Flips>
void block(const requantise_op<Code, Form, Flips>& op, const uint8_t* src, uint8_t* dst) {
  if (Form == quantise_form::general) {
    v8f r[2];
    dequantise_reals(op.in, src, r);
    v8i u[2];
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      v8f real = r[k] < op.min ? op.min : r[k];
      real = real > op.max ? op.max : real;
      u[k] = round_saturate(real / op.scale - op.offset, max_code<Code>()) ^ static_cast<int32_t>(op.mask);
    }
    store_codes16<Code>(dst, u);
    return;
  }
  v8f r[4];
  dequantise_reals(op.in, src, r);
  dequantise_reals(op.in, src + 16 * sizeof(Code), r + 2);
  v8i u[4];
  const v8f tops = splat(static_cast<float>(max_code<Code>()));
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const v8f v = r[k] / op.scale - op.offset;
    const v8f c = Form == quantise_form::clamped ? pick_less(pick_greater(v, splat(op.lo)), splat(op.hi)) : pick_less(tops, v);
    u[k] = __builtin_convertvector(c + kHalfBelow, v8i);
  }
  store_codes32<Code, Flips>(dst, u, op.mask);
}

constexpr uint32_t kGroupVector = 32;

#undef WYX_LANES_WIDE
#define WYX_LANES_WIDE 1
#include "runtime/wyx_convert_lanes.inc"
#include "runtime/wyx_convert_requant8_lanes.inc"

#include "runtime/wyx_convert_row_loop.inc"

}  // namespace wide

#pragma GCC pop_options
#endif

struct code_row {
  wyx_convert_code code;
  wyx_convert_row_fn fn;
};

constexpr code_row kCodes[WYX_CONV_CODE_COUNT] = {
    {WYX_CONV_COPY8, run_copy<uint8_t>},
    {WYX_CONV_TF8_TO_FLOAT, run_rows<dequantise_op<uint8_t>>},
    {WYX_CONV_TF8_TO_TF8, run_requantise8},
    {WYX_CONV_FLOAT_TO_TF8, run_quantise<uint8_t>},
    {WYX_CONV_COPY16, run_copy<uint16_t>},
    {WYX_CONV_TF16_TO_FLOAT, run_rows<dequantise_op<uint16_t>>},
    {WYX_CONV_TF16_TO_TF16, run_requantise<uint16_t>},
    {WYX_CONV_FLOAT_TO_TF16, run_quantise<uint16_t>},
    {WYX_CONV_GROUPS8, nullptr},
    {WYX_CONV_GROUPS16, nullptr},
    {WYX_CONV_TF8_TO_STF8, run_requantise8},
    {WYX_CONV_FLOAT_TO_STF8, run_quantise<uint8_t>},
    {WYX_CONV_TF16_TO_STF16, run_requantise<uint16_t>},
    {WYX_CONV_FLOAT_TO_STF16, run_quantise<uint16_t>},
    {WYX_CONV_STF8_TO_FLOAT, run_rows<dequantise_op<uint8_t>>},
    {WYX_CONV_STF16_TO_FLOAT, run_rows<dequantise_op<uint16_t>>},
};

#if WYX_CONVERT_AVX2
// The same rows for processors with AVX2; copies stay as they are.
constexpr code_row kWideCodes[WYX_CONV_CODE_COUNT] = {
    {WYX_CONV_COPY8, run_copy<uint8_t>},
    {WYX_CONV_TF8_TO_FLOAT, wide::run_rows<dequantise_op<uint8_t>>},
    {WYX_CONV_TF8_TO_TF8, wide::run_requantise8},
    {WYX_CONV_FLOAT_TO_TF8, wide::run_quantise<uint8_t>},
    {WYX_CONV_COPY16, run_copy<uint16_t>},
    {WYX_CONV_TF16_TO_FLOAT, wide::run_rows<dequantise_op<uint16_t>>},
    {WYX_CONV_TF16_TO_TF16, wide::run_requantise<uint16_t>},
    {WYX_CONV_FLOAT_TO_TF16, wide::run_quantise<uint16_t>},
    {WYX_CONV_GROUPS8, nullptr},
    {WYX_CONV_GROUPS16, nullptr},
    {WYX_CONV_TF8_TO_STF8, wide::run_requantise8},
    {WYX_CONV_FLOAT_TO_STF8, wide::run_quantise<uint8_t>},
    {WYX_CONV_TF16_TO_STF16, wide::run_requantise<uint16_t>},
    {WYX_CONV_FLOAT_TO_STF16, wide::run_quantise<uint16_t>},
    {WYX_CONV_STF8_TO_FLOAT, wide::run_rows<dequantise_op<uint8_t>>},
    {WYX_CONV_STF16_TO_FLOAT, wide::run_rows<dequantise_op<uint16_t>>},
};

#endif

}  // namespace

bool wyx_convert_rows_wide() {
#if WYX_CONVERT_AVX2
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
#else
  return false;
#endif
}

wyx_convert_row_fn wyx_convert_row_select(uint32_t code) {
#if WYX_CONVERT_AVX2
  if (code < WYX_CONV_CODE_COUNT && wyx_convert_rows_wide()) return kWideCodes[code].fn;
#endif
  return wyx_convert_row_select_baseline(code);
}

void wyx_convert_row_settle(uint32_t code, wyx_convert_row_args& args) {
  if (code == WYX_CONV_TF8_TO_TF8 || code == WYX_CONV_TF8_TO_STF8) {
    args.requant8 = requant8_of(args);
    return;
  }
  if (code == WYX_CONV_TF16_TO_TF16 || code == WYX_CONV_TF16_TO_STF16) {
    settle_requantise(args, 0xFFFFu);
    return;
  }
  const bool quantising = code == WYX_CONV_FLOAT_TO_TF8 || code == WYX_CONV_FLOAT_TO_STF8 ||
                          code == WYX_CONV_FLOAT_TO_TF16 || code == WYX_CONV_FLOAT_TO_STF16;
  if (!quantising) return;
  const bool wide = code == WYX_CONV_FLOAT_TO_TF16 || code == WYX_CONV_FLOAT_TO_STF16;
  args.quantise_form = static_cast<int32_t>(quantise_form_of(args, wide ? 0xFFFFu : 0xFFu));
}

wyx_convert_row_fn wyx_convert_row_select_baseline(uint32_t code) {
  return code < WYX_CONV_CODE_COUNT ? kCodes[code].fn : nullptr;
}

wyx_convert_groups_fn wyx_convert_groups_select(uint32_t elem_size) {
#if WYX_CONVERT_AVX2
  if (wyx_convert_rows_wide()) return wide::groups_for(elem_size);
#endif
  return groups_for(elem_size);
}

wyx_convert_groups_fn wyx_convert_groups_select_baseline(uint32_t elem_size) { return groups_for(elem_size); }
