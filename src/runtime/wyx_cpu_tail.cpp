#include "runtime/wyx_cpu_tail.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/wyx_buffer_desc.h"
#include "runtime/os_layer.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_memory_layout.h"

namespace {

bool is_16bit(uint32_t kind) { return kind == WYX_QUANT_TF16 || kind == WYX_QUANT_SIGNED_TF16; }

bool readable_kind(uint32_t kind) {
  return kind == WYX_QUANT_TF8 || kind == WYX_QUANT_TF16 || kind == WYX_QUANT_SIGNED_TF8 || kind == WYX_QUANT_SIGNED_TF16;
}

uint32_t elem_size_of(uint32_t kind) {
  if (kind == WYX_QUANT_FLOAT || kind == WYX_QUANT_TF32) return 4;
  return is_16bit(kind) ? 2 : 1;
}

// The code as an unsigned number 0 .. 2^bits - 1: a signed element stores the
// code minus half the range, so each signed width adds its own half (128 for
// 8-bit, 32768 for 16-bit).
inline int32_t read_code(const uint8_t* p, uint32_t kind) {
  switch (kind) {
    case WYX_QUANT_TF8:
      return *p;
    case WYX_QUANT_SIGNED_TF8:
      return static_cast<int8_t>(*p) + 128;
    case WYX_QUANT_TF16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v + 32768;
    }
  }
}

// Range step of the tail: a power-of-two divisor, unlike the conversions.
float code_step(const wyx_buffer_desc& d) { return (d.max - d.min) / (is_16bit(d.quant_kind) ? 65536.0f : 256.0f); }

struct tail_buffers {
  wyx_memory_layout src;
  wyx_memory_layout dst;
};

bool has_records(const wyx_buffer_desc& d) {
  bool seen[3] = {false, false, false};
  const uint32_t n = d.num_dims < WYX_MAX_BUFFER_DIMS ? d.num_dims : WYX_MAX_BUFFER_DIMS;
  for (uint32_t i = 0; i < n; ++i)
    if (d.dims[i].dim_type <= WYX_DIM_I) seen[d.dims[i].dim_type] = true;
  return seen[0] && seen[1] && seen[2];
}

// Layouts of both buffers, checked to address only memory they own.
bool derive(const _wyx_buffer_v2_t& src, const _wyx_buffer_v2_t& dst, tail_buffers& t, const char* invalid) {
  if (!has_records(src.desc) || !has_records(dst.desc)) {
    WYX_LOGE(nullptr, "%s", invalid);
    return false;
  }
  get_memory_layout(src.desc, t.src);
  get_memory_layout(dst.desc, t.dst);
  if (!t.src.valid() || !t.dst.valid()) {
    WYX_LOGE(nullptr, "%s", invalid);
    return false;
  }
  if (t.src.elem_size != elem_size_of(src.desc.quant_kind) || t.dst.elem_size != elem_size_of(dst.desc.quant_kind) ||
      !t.src.fits(src.mem.cpu_addr, src.mem.size) || !t.dst.fits(dst.mem.cpu_addr, dst.mem.size)) {
    WYX_LOGE(nullptr, "%s", invalid);
    return false;
  }
  return true;
}

// CPU access brackets for the buffers that live in dma-buf memory.
struct cpu_access {
  const _wyx_buffer_v2_t& a;
  const _wyx_buffer_v2_t& b;
  cpu_access(const _wyx_buffer_v2_t& x, const _wyx_buffer_v2_t& y) : a(x), b(y) {
    os_platform_sync_start(&a.mem);
    os_platform_sync_start(&b.mem);
  }
  ~cpu_access() {
    os_platform_sync_end(&a.mem);
    os_platform_sync_end(&b.mem);
  }
};

// The quantised code of a probability, saturated to the element's range.
void store_probability(uint8_t* p, uint32_t kind, float y, float step_out) {
  const bool wide = is_16bit(kind);
  const bool is_signed = kind == WYX_QUANT_SIGNED_TF8 || kind == WYX_QUANT_SIGNED_TF16;
  const float half = wide ? 32768.0f : 128.0f;
  const float lo = is_signed ? -half : 0.0f;
  const float hi = (is_signed ? half : 2.0f * half) - 1.0f;
  float v = y / step_out + (is_signed ? -half : 0.0f);
  v = v > lo ? v : lo;  // also maps NaN to the lowest code
  v = v < hi ? v : hi;
  const auto q = static_cast<int32_t>(v);
  if (wide) {
    const auto c = static_cast<uint16_t>(q);
    std::memcpy(p, &c, 2);
  } else {
    *p = static_cast<uint8_t>(q);
  }
}

}  // namespace

uint32_t wyx_controller_softmax(const _wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) {
  if (src == nullptr || dst == nullptr) return WYX_TAIL_FAILED;
  const uint32_t sk = src->desc.quant_kind;
  const uint32_t dk = dst->desc.quant_kind;
  if (!readable_kind(sk) || !(readable_kind(dk) || dk == WYX_QUANT_FLOAT)) return WYX_TAIL_BAD_KIND;
  tail_buffers t;
  if (!derive(*src, *dst, t, "Softmax: dim descs are invalid")) return WYX_TAIL_FAILED;
  for (uint32_t axis = 0; axis < 3; ++axis) {
    if (t.src.size[axis] != t.dst.size[axis]) {
      WYX_LOGE(nullptr, "Softmax: dim descs don't match");
      return WYX_TAIL_FAILED;
    }
  }
  const float beta = (src->desc.dims[0].flags & 1u) != 0 ? src->desc.softmax_beta : 1.0f;
  const uint32_t depth = t.src.size[WYX_COORD_D];
  const bool in_place = dk == WYX_QUANT_FLOAT && t.dst.kind == WYX_LAYOUT_D_W_H;
  // Rows of no element have nothing to normalise; their pixels, however
  // many the records count, are not walked.
  if (depth == 0) return WYX_TAIL_OK;
  std::unique_ptr<float[]> scratch;
  if (!in_place) {
    scratch.reset(new (std::nothrow) float[depth]());
    if (!scratch) return WYX_TAIL_FAILED;
  }
  const cpu_access access(*src, *dst);
  const auto* in = static_cast<const uint8_t*>(src->mem.cpu_addr);
  auto* out = static_cast<uint8_t*>(dst->mem.cpu_addr);
  const float k = code_step(src->desc);
  const float step_out = dk == WYX_QUANT_FLOAT ? 0.0f : code_step(dst->desc);
  for (uint32_t h = 0; h < t.src.size[WYX_COORD_H]; ++h) {
    for (uint32_t w = 0; w < t.src.size[WYX_COORD_W]; ++w) {
      const uint8_t* px = in + t.src.pixel_offset(w, h);
      uint8_t* qx = out + t.dst.pixel_offset(w, h);
      // The row of intermediate values: the destination row itself when it
      // is a packed float row, else the scratch row.
      uint8_t* y = in_place ? qx : reinterpret_cast<uint8_t*>(scratch.get());
      float ref = 0.0f;
      for (uint32_t d = 0; d < depth; ++d) {
        const float v = k * static_cast<float>(read_code(px + t.src.depth_offset(d), sk));
        std::memcpy(y + 4 * static_cast<size_t>(d), &v, sizeof v);
        // The reference is the row's largest value (its smallest for a
        // negative beta), so every exponent is at most 0 and the sum at least 1.
        if (d == 0 || (beta >= 0.0f ? v > ref : v < ref)) ref = v;
      }
      float sum = 0.0f;
      for (uint32_t d = 0; d < depth; ++d) {
        float v;
        std::memcpy(&v, y + 4 * static_cast<size_t>(d), sizeof v);
        v = expf(beta * (v - ref));
        std::memcpy(y + 4 * static_cast<size_t>(d), &v, sizeof v);
        sum += v;
      }
      const float inv = 1.0f / sum;
      for (uint32_t d = 0; d < depth; ++d) {
        float v;
        std::memcpy(&v, y + 4 * static_cast<size_t>(d), sizeof v);
        v = v * inv;
        if (in_place) {
          std::memcpy(y + 4 * static_cast<size_t>(d), &v, sizeof v);
        } else if (dk == WYX_QUANT_FLOAT) {
          std::memcpy(qx + t.dst.depth_offset(d), &v, sizeof v);
        } else {
          store_probability(qx + t.dst.depth_offset(d), dk, v, step_out);
        }
      }
    }
  }
  return WYX_TAIL_OK;
}

uint32_t wyx_controller_argmax(const _wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) {
  if (src == nullptr || dst == nullptr) return WYX_TAIL_FAILED;
  if (!readable_kind(src->desc.quant_kind) || dst->desc.quant_kind != WYX_QUANT_TF32) return WYX_TAIL_BAD_KIND;
  tail_buffers t;
  if (!derive(*src, *dst, t, "Argmax: dim descs are invalid")) return WYX_TAIL_FAILED;
  if (t.dst.size[WYX_COORD_D] != 1 || t.src.size[WYX_COORD_W] != t.dst.size[WYX_COORD_W] ||
      t.src.size[WYX_COORD_H] != t.dst.size[WYX_COORD_H]) {
    WYX_LOGE(nullptr, "Argmax: dim descs don't match");
    return WYX_TAIL_FAILED;
  }
  const cpu_access access(*src, *dst);
  const auto* in = static_cast<const uint8_t*>(src->mem.cpu_addr);
  auto* out = static_cast<uint8_t*>(dst->mem.cpu_addr);
  const uint32_t kind = src->desc.quant_kind;
  const uint32_t depth = t.src.size[WYX_COORD_D];
  for (uint32_t h = 0; h < t.src.size[WYX_COORD_H]; ++h) {
    for (uint32_t w = 0; w < t.src.size[WYX_COORD_W]; ++w) {
      const uint8_t* px = in + t.src.pixel_offset(w, h);
      // The first element is the first candidate, so rows of negative codes
      // still find their largest; of equal codes the lowest index wins.
      uint32_t best = 0;
      int32_t best_code = 0;
      for (uint32_t d = 0; d < depth; ++d) {
        const int32_t c = read_code(px + t.src.depth_offset(d), kind);
        if (d == 0 || c > best_code) {
          best = d;
          best_code = c;
        }
      }
      std::memcpy(out + t.dst.offset(w, h, 0), &best, sizeof best);
    }
  }
  return WYX_TAIL_OK;
}
