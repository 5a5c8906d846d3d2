#include "runtime/wyx_convert_row.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Four lanes map onto one SSE or NEON register; the lane operations below
// are the scalar ones, written once more on vectors so that every compiler
// and target turns them into vector code.
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
constexpr uint32_t kBlock = 16;  // elements per vector step: four vectors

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

template <typename Code>
void store_codes16(uint8_t* p, const v4i in[4]) {
  if (sizeof(Code) == 1) {
    const __m128i a = _mm_packs_epi32(as_m128(in[0]), as_m128(in[1]));
    const __m128i b = _mm_packs_epi32(as_m128(in[2]), as_m128(in[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
  } else {
    // The signed pack is exact on codes moved down by 32768; the top bit
    // of each 16-bit result then moves them back.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i a = _mm_packs_epi32(_mm_sub_epi32(as_m128(in[0]), half), _mm_sub_epi32(as_m128(in[1]), half));
    const __m128i b = _mm_packs_epi32(_mm_sub_epi32(as_m128(in[2]), half), _mm_sub_epi32(as_m128(in[3]), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(a, flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_xor_si128(b, flip));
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
void store_codes16(uint8_t* p, const v4i in[4]) {
  typedef Code codes4 __attribute__((vector_size(4 * sizeof(Code))));
  for (int k = 0; k < 4; ++k) {
    const codes4 c = __builtin_convertvector(in[k], codes4);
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
// leaves nothing to clamp on the integer side.
v4i round_saturate(v4f v, uint32_t qmax) {
  const v4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const float top = static_cast<float>(qmax);
  const v4f c = pick_less(pick_greater(v, zero), v4f{top, top, top, top});
  const v4i t = __builtin_convertvector(c, v4i);
  const v4f frac = c - __builtin_convertvector(t, v4f);
  return t - (frac >= 0.5f);  // a true lane is -1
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

template <typename Code>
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
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const v4f real = load_floats(src + 16 * k);
      const v4i q = round_saturate(real / scale - offset, max_code<Code>());
      u[k] = (real > max ? static_cast<int32_t>(max_code<Code>()) : (real < min ? 0 : q)) ^ static_cast<int32_t>(mask);
    }
    store_codes16<Code>(dst, u);
  }
};

template <typename Code>
struct requantise_op {
  using in_type = Code;
  using out_type = Code;
  dequantise_op<Code> in;
  float scale, offset, min, max;
  Code mask;
  explicit requantise_op(const wyx_convert_row_args& a)
      : in(a), scale(a.out_scale), offset(a.out_offset), min(a.out_min), max(a.out_max),
        mask(static_cast<Code>(a.out_mask)) {}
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
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      v4f real = r[k] < min ? min : r[k];
      real = real > max ? max : real;
      u[k] = round_saturate(real / scale - offset, max_code<Code>()) ^ static_cast<int32_t>(mask);
    }
    store_codes16<Code>(dst, u);
  }
};

template <typename Op>
void run_rows(const wyx_convert_rows& rows, const wyx_convert_row_args& args) {
  using In = typename Op::in_type;
  using Out = typename Op::out_type;
  const Op op(args);
  const bool packed = rows.src_step == static_cast<ptrdiff_t>(sizeof(In)) &&
                      rows.dst_step == static_cast<ptrdiff_t>(sizeof(Out));
  const uint32_t n = rows.n;
  for (uint32_t r = 0; r < rows.n_mid; ++r) {
    const uint8_t* src = rows.src + static_cast<ptrdiff_t>(r) * rows.src_row;
    uint8_t* dst = rows.dst + static_cast<ptrdiff_t>(r) * rows.dst_row;
    uint32_t i = 0;
    if (packed) {
      for (; i + kBlock <= n; i += kBlock) op.block(src + i * sizeof(In), dst + i * sizeof(Out));
    }
    for (; i < n; ++i)
      store<Out>(dst + i * rows.dst_step, op(load<In>(src + i * rows.src_step)));
  }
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

struct code_row {
  wyx_convert_code code;
  wyx_convert_row_fn fn;
};

constexpr code_row kCodes[WYX_CONV_CODE_COUNT] = {
    {WYX_CONV_COPY8, run_copy<uint8_t>},
    {WYX_CONV_TF8_TO_FLOAT, run_rows<dequantise_op<uint8_t>>},
    {WYX_CONV_TF8_TO_TF8, run_rows<requantise_op<uint8_t>>},
    {WYX_CONV_FLOAT_TO_TF8, run_rows<quantise_op<uint8_t>>},
    {WYX_CONV_COPY16, run_copy<uint16_t>},
    {WYX_CONV_TF16_TO_FLOAT, run_rows<dequantise_op<uint16_t>>},
    {WYX_CONV_TF16_TO_TF16, run_rows<requantise_op<uint16_t>>},
    {WYX_CONV_FLOAT_TO_TF16, run_rows<quantise_op<uint16_t>>},
    {WYX_CONV_GROUPS8, nullptr},
    {WYX_CONV_GROUPS16, nullptr},
    {WYX_CONV_TF8_TO_STF8, run_rows<requantise_op<uint8_t>>},
    {WYX_CONV_FLOAT_TO_STF8, run_rows<quantise_op<uint8_t>>},
    {WYX_CONV_TF16_TO_STF16, run_rows<requantise_op<uint16_t>>},
    {WYX_CONV_FLOAT_TO_STF16, run_rows<quantise_op<uint16_t>>},
    {WYX_CONV_STF8_TO_FLOAT, run_rows<dequantise_op<uint8_t>>},
    {WYX_CONV_STF16_TO_FLOAT, run_rows<dequantise_op<uint16_t>>},
};

}  // namespace

wyx_convert_row_fn wyx_convert_row_select(uint32_t code) {
  return code < WYX_CONV_CODE_COUNT ? kCodes[code].fn : nullptr;
}
