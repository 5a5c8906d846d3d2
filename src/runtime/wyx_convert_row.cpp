#include "runtime/wyx_convert_row.h"

#include <cstring>

namespace {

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

template <typename T>
constexpr uint32_t max_code() {
  return sizeof(T) == 1 ? 0xFFu : 0xFFFFu;
}

// Element operations. Each one is a small value type built once per row from
// the conversion's arguments, so the element loop sees only locals.

template <typename Code>
struct copy_op {
  using in_type = Code;
  using out_type = Code;
  Code flip;
  explicit copy_op(const wyx_convert_row_args& a) : flip(static_cast<Code>(a.in_mask ^ a.out_mask)) {}
  Code operator()(Code q) const { return static_cast<Code>(q ^ flip); }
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
};

// Rows whose elements are packed on both sides run in blocks of a fixed
// length, which the compiler turns into vector code without a cost model
// that must guess the trip count; the tail and strided rows go element by
// element.
constexpr uint32_t kBlock = 16;

template <typename Op>
void run_row(const uint8_t* src, ptrdiff_t src_step, uint8_t* dst, ptrdiff_t dst_step, uint32_t n,
             const wyx_convert_row_args& args) {
  using In = typename Op::in_type;
  using Out = typename Op::out_type;
  const Op op(args);
  uint32_t i = 0;
  if (src_step == static_cast<ptrdiff_t>(sizeof(In)) && dst_step == static_cast<ptrdiff_t>(sizeof(Out))) {
    for (; i + kBlock <= n; i += kBlock) {
      In in[kBlock];
      Out out[kBlock];
      std::memcpy(in, src + static_cast<size_t>(i) * sizeof(In), sizeof in);
      for (uint32_t j = 0; j < kBlock; ++j) out[j] = op(in[j]);
      std::memcpy(dst + static_cast<size_t>(i) * sizeof(Out), out, sizeof out);
    }
  }
  for (; i < n; ++i) store<Out>(dst + i * dst_step, op(load<In>(src + i * src_step)));
}

template <typename Code>
void run_copy(const uint8_t* src, ptrdiff_t src_step, uint8_t* dst, ptrdiff_t dst_step, uint32_t n,
              const wyx_convert_row_args& args) {
  if (args.in_mask == args.out_mask && src_step == static_cast<ptrdiff_t>(sizeof(Code)) &&
      dst_step == static_cast<ptrdiff_t>(sizeof(Code))) {
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(Code));
    return;
  }
  run_row<copy_op<Code>>(src, src_step, dst, dst_step, n, args);
}

struct code_row {
  wyx_convert_code code;
  wyx_convert_row_fn fn;
  uint32_t src_size;
  uint32_t dst_size;
};

constexpr code_row kCodes[WYX_CONV_CODE_COUNT] = {
    {WYX_CONV_COPY8, run_copy<uint8_t>, 1, 1},
    {WYX_CONV_TF8_TO_FLOAT, run_row<dequantise_op<uint8_t>>, 1, 4},
    {WYX_CONV_TF8_TO_TF8, run_row<requantise_op<uint8_t>>, 1, 1},
    {WYX_CONV_FLOAT_TO_TF8, run_row<quantise_op<uint8_t>>, 4, 1},
    {WYX_CONV_COPY16, run_copy<uint16_t>, 2, 2},
    {WYX_CONV_TF16_TO_FLOAT, run_row<dequantise_op<uint16_t>>, 2, 4},
    {WYX_CONV_TF16_TO_TF16, run_row<requantise_op<uint16_t>>, 2, 2},
    {WYX_CONV_FLOAT_TO_TF16, run_row<quantise_op<uint16_t>>, 4, 2},
    {WYX_CONV_GROUPS8, nullptr, 1, 1},
    {WYX_CONV_GROUPS16, nullptr, 2, 2},
    {WYX_CONV_TF8_TO_STF8, run_row<requantise_op<uint8_t>>, 1, 1},
    {WYX_CONV_FLOAT_TO_STF8, run_row<quantise_op<uint8_t>>, 4, 1},
    {WYX_CONV_TF16_TO_STF16, run_row<requantise_op<uint16_t>>, 2, 2},
    {WYX_CONV_FLOAT_TO_STF16, run_row<quantise_op<uint16_t>>, 4, 2},
    {WYX_CONV_STF8_TO_FLOAT, run_row<dequantise_op<uint8_t>>, 1, 4},
    {WYX_CONV_STF16_TO_FLOAT, run_row<dequantise_op<uint16_t>>, 2, 4},
};

}  // namespace

wyx_convert_row_fn wyx_convert_row_select(uint32_t code) {
  return code < WYX_CONV_CODE_COUNT ? kCodes[code].fn : nullptr;
}

uint32_t wyx_convert_src_elem_size(uint32_t code) { return code < WYX_CONV_CODE_COUNT ? kCodes[code].src_size : 0; }

uint32_t wyx_convert_dst_elem_size(uint32_t code) { return code < WYX_CONV_CODE_COUNT ? kCodes[code].dst_size : 0; }
