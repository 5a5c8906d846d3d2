#pragma once

#include <cstddef>
#include <cstdint>

// Conversion codes of the conversion module: what one element operation does.
enum wyx_convert_code : uint32_t {
  WYX_CONV_COPY8 = 0,
  WYX_CONV_TF8_TO_FLOAT = 1,
  WYX_CONV_TF8_TO_TF8 = 2,
  WYX_CONV_FLOAT_TO_TF8 = 3,
  WYX_CONV_COPY16 = 4,
  WYX_CONV_TF16_TO_FLOAT = 5,
  WYX_CONV_TF16_TO_TF16 = 6,
  WYX_CONV_FLOAT_TO_TF16 = 7,
  WYX_CONV_GROUPS8 = 8,
  WYX_CONV_GROUPS16 = 9,
  WYX_CONV_TF8_TO_STF8 = 10,
  WYX_CONV_FLOAT_TO_STF8 = 11,
  WYX_CONV_TF16_TO_STF16 = 12,
  WYX_CONV_FLOAT_TO_STF16 = 13,
  WYX_CONV_STF8_TO_FLOAT = 14,
  WYX_CONV_STF16_TO_FLOAT = 15,
  WYX_CONV_CODE_COUNT = 16,
};

// How the 8-bit requantising rows write their codes, settled from the
// arguments. `codes` holds the element formula's stored destination code of
// every stored source code; the vector forms write the same codes without
// looking them up where the codes follow a simple enough rule. u is the
// unsigned source code (the stored code xor in_flip), f(u) the unsigned
// destination code (the stored one xor out_flip).
enum wyx_requant8_form : uint8_t {
  WYX_REQUANT8_UNSETTLED = 0,
  WYX_REQUANT8_TABLE = 1,  // looked up in `codes`
  WYX_REQUANT8_LINE = 2,   // f(u) = min(hi, max(lo, sat16(((u x mul) >> 8) + add) >> shift)), sat16 to 0 .. 65535
  WYX_REQUANT8_STEPS = 3,  // stored code = base + the sum of rise[k] over the steps k with u >= at[k], mod 256
};

constexpr uint32_t WYX_REQUANT8_STEPS_MAX = 4;

struct wyx_requant8 {
  uint8_t codes[256] = {};
  uint8_t form = WYX_REQUANT8_UNSETTLED;
  uint8_t in_flip = 0;
  uint8_t out_flip = 0;
  uint8_t shift = 0;  // line: 1 .. 8
  uint8_t lo = 0, hi = 0;
  uint16_t mul = 0;
  int32_t add = 0;  // -65535 .. 65535
  uint8_t steps = 0;
  uint8_t base = 0;
  uint8_t at[WYX_REQUANT8_STEPS_MAX] = {};
  uint8_t rise[WYX_REQUANT8_STEPS_MAX] = {};
};

// Everything an element operation needs, fixed for a whole conversion.
//
// Quantised codes are handled as unsigned codes u (0 .. 2^bits - 1) with
// real = scale x (offset + u). A signed buffer stores u - 2^(bits-1), the
// same code with its top bit flipped, so reading and writing a signed
// element is an xor with the mask below and one formula serves both.
struct wyx_convert_row_args {
  float in_scale = 0.0f;
  float in_offset = 0.0f;
  float out_scale = 0.0f;
  float out_offset = 0.0f;
  float out_min = 0.0f;
  float out_max = 0.0f;
  uint32_t in_mask = 0;   // 0, 0x80 or 0x8000: top bit of a signed source code
  uint32_t out_mask = 0;  // the same for the destination
  // How the quantising and 16-bit requantising rows vectorise for these
  // values: -1 lets each call find out, wyx_convert_row_settle does it once
  // for a whole conversion; with it, for the 16-bit requantising rows, the
  // bounds of the destination code that replace the range tests.
  int32_t quantise_form = -1;
  float code_lo = 0.0f;
  float code_hi = 0.0f;
  wyx_requant8 requant8;  // settled with the 8-bit requantising codes
};

// Converts a block of rows: n_mid rows of n elements. Source element i of
// row r is at src + r x src_row + i x src_step bytes, the destination's at
// dst + r x dst_row + i x dst_step. Rows whose elements are packed on both
// sides take a vectorised loop.
struct wyx_convert_rows {
  const uint8_t* src;
  ptrdiff_t src_step;
  ptrdiff_t src_row;
  uint8_t* dst;
  ptrdiff_t dst_step;
  ptrdiff_t dst_row;
  uint32_t n;
  uint32_t n_mid;
};

using wyx_convert_row_fn = void (*)(const wyx_convert_rows& rows, const wyx_convert_row_args& args);

// Whether the choices below take the wider (AVX2) forms on this processor.
bool wyx_convert_rows_wide();

// The row operation of an element code; null for the group-copy codes
// (8, 9), which move whole depth groups instead, and for unknown codes.
wyx_convert_row_fn wyx_convert_row_select(uint32_t code);

// The same rows in the form every processor of the target runs; the choice
// above takes a wider form where the processor has one, with equal bits.
wyx_convert_row_fn wyx_convert_row_select_baseline(uint32_t code);

// Pixels of a packed row written into their depth-32 groups, each group
// whole in one pass: the group's 32 x elem_size bytes are the row's bytes
// from the pixel's first byte less `start_bytes` (the row has room before
// its first pixel and after its last), blended with the group's other
// lanes: `fill_code` (its low 8 or 16 bits) in each when `fill` is set,
// else what the group holds. Pixel p's group starts `lane_step` x p bytes
// after `lanes`, which points at the first pixel's first lane.
struct wyx_convert_groups {
  uint8_t* lanes;
  uint64_t lane_step;
  const uint8_t* row;
  uint32_t pixel_bytes;
  uint32_t pixels;
  uint32_t start_bytes;
  bool fill;
  uint32_t fill_code;
};

using wyx_convert_groups_fn = void (*)(const wyx_convert_groups& groups);

// The group writer for elements of 1 or 2 bytes (null for other sizes), in
// the widest form the processor has and in the baseline form; both write
// the same bytes.
wyx_convert_groups_fn wyx_convert_groups_select(uint32_t elem_size);
wyx_convert_groups_fn wyx_convert_groups_select_baseline(uint32_t elem_size);

// Settles what the rows of `code` decide from the arguments alone, so that
// a conversion of many short rows decides it once.
void wyx_convert_row_settle(uint32_t code, wyx_convert_row_args& args);

// round(v) (halves away from zero) saturated to [0, qmax]; NaN gives 0.
// Exact for every float: the rounding works on the truncated integer and
// the exact fractional remainder, so the compiler can vectorise it.
inline uint32_t wyx_round_saturate(float v, uint32_t qmax) {
  const float hi = static_cast<float>(qmax) + 1.0f;
  float c = v > -1.0f ? v : -1.0f;  // also maps NaN to -1
  c = c < hi ? c : hi;
  int32_t t = static_cast<int32_t>(c);
  const float frac = c - static_cast<float>(t);
  t += frac >= 0.5f ? 1 : 0;
  t = t < 0 ? 0 : t;
  return static_cast<uint32_t>(t) > qmax ? qmax : static_cast<uint32_t>(t);
}
