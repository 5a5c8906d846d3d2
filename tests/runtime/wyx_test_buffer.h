#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wyx_buffer_desc.h"

// Short names of the quantisation kinds for case tables.
namespace test_kinds {
constexpr uint32_t U8 = WYX_QUANT_TF8;
constexpr uint32_t S8 = WYX_QUANT_SIGNED_TF8;
constexpr uint32_t U16 = WYX_QUANT_TF16;
constexpr uint32_t S16 = WYX_QUANT_SIGNED_TF16;
constexpr uint32_t F32 = WYX_QUANT_FLOAT;
constexpr uint32_t U32 = WYX_QUANT_TF32;
}  // namespace test_kinds

// A runtime io buffer in host memory, described the way the compile driver
// describes network buffers: record 0 counts bytes (plain layouts) or
// depth-32 pixels, the others elements.
struct test_extent {
  uint32_t size;
  uint32_t start = 0;
  uint32_t extent = 0;  // 0: start + size
  uint32_t alloc() const { return extent != 0 ? extent : start + size; }
};

class test_buffer {
 public:
  static constexpr int kD32 = 6;

  // w, h, d: the width, height and depth extents; layout 0-5 or kD32.
  test_buffer(int layout, uint32_t kind, test_extent w, test_extent h, test_extent d, float min = 0.0f,
              float max = 255.0f)
      : layout_(layout), e_(elem_size(kind)), ext_{w, h, d} {
    std::memset(&rec, 0, sizeof rec);
    rec.desc.num_dims = 4;
    rec.desc.quant_kind = kind;
    rec.desc.min = min;
    rec.desc.max = max;
    uint64_t bytes = 0;
    if (layout == kD32) {
      blocks_ = (d.start + d.size + 31) / 32;
      set_dim(0, WYX_DIM_X, 1, w.size, w.start, w.alloc());
      rec.desc.dims[0].block_size = 32;
      set_dim(1, WYX_DIM_I, e_, d.size, e_ * d.start, e_ * (d.start + d.size));
      set_dim(2, WYX_DIM_Y, 1, h.size, h.start, h.alloc());
      bytes = static_cast<uint64_t>(h.alloc()) * blocks_ * w.alloc() * 32 * e_;
    } else {
      static constexpr uint32_t kIds[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
      for (int r = 0; r < 3; ++r) ids_[r] = kIds[layout][r];
      const test_extent& x = ext_[ids_[0]];
      set_dim(0, ids_[0], e_, x.size, e_ * x.start, e_ * x.alloc());
      for (int r = 1; r < 3; ++r) {
        const test_extent& y = ext_[ids_[r]];
        set_dim(r, ids_[r], 1, y.size, y.start, y.alloc());
      }
      bytes = static_cast<uint64_t>(e_) * ext_[ids_[0]].alloc() * ext_[ids_[1]].alloc() * ext_[ids_[2]].alloc();
    }
    set_dim(3, WYX_DIM_BATCH, 1, 1, 0, static_cast<uint32_t>(bytes));
    data.assign(bytes, 0);
    rec.mem.size = static_cast<uint32_t>(bytes);
    rec.mem.cpu_addr = data.data();
  }

  test_buffer(const test_buffer&) = delete;
  test_buffer& operator=(const test_buffer&) = delete;

  static uint32_t elem_size(uint32_t kind) {
    if (kind == WYX_QUANT_FLOAT || kind == WYX_QUANT_TF32) return 4;
    return (kind == WYX_QUANT_TF16 || kind == WYX_QUANT_SIGNED_TF16) ? 2 : 1;
  }

  // Byte offset of the element at width w, height h, depth d.
  uint64_t offset(uint32_t w, uint32_t h, uint32_t d) const {
    const uint32_t c[3] = {w, h, d};
    if (layout_ == kD32) {
      const uint64_t lane = ext_[2].start + d;
      const uint64_t row = static_cast<uint64_t>(ext_[0].alloc()) * 32 * e_;
      return (ext_[1].start + h) * blocks_ * row + (lane / 32) * row + (ext_[0].start + w) * 32ull * e_ +
             (lane % 32) * e_;
    }
    uint64_t step = e_;
    uint64_t off = 0;
    for (int r = 0; r < 3; ++r) {
      off += (ext_[ids_[r]].start + c[ids_[r]]) * step;
      step *= ext_[ids_[r]].alloc();
    }
    return off;
  }

  template <typename T>
  T get(uint32_t w, uint32_t h, uint32_t d) const {
    T v;
    std::memcpy(&v, data.data() + offset(w, h, d), sizeof v);
    return v;
  }

  template <typename T>
  void set(uint32_t w, uint32_t h, uint32_t d, T v) {
    std::memcpy(data.data() + offset(w, h, d), &v, sizeof v);
  }

  // Values of the buffer's own kind, read and written as doubles.
  double value(uint32_t w, uint32_t h, uint32_t d) const {
    switch (rec.desc.quant_kind) {
      case WYX_QUANT_TF8: return get<uint8_t>(w, h, d);
      case WYX_QUANT_SIGNED_TF8: return get<int8_t>(w, h, d);
      case WYX_QUANT_TF16: return get<uint16_t>(w, h, d);
      case WYX_QUANT_SIGNED_TF16: return get<int16_t>(w, h, d);
      case WYX_QUANT_TF32: return get<uint32_t>(w, h, d);
      default: return get<float>(w, h, d);
    }
  }

  void set_value(uint32_t w, uint32_t h, uint32_t d, double v) {
    switch (rec.desc.quant_kind) {
      case WYX_QUANT_TF8: set<uint8_t>(w, h, d, static_cast<uint8_t>(v)); break;
      case WYX_QUANT_SIGNED_TF8: set<int8_t>(w, h, d, static_cast<int8_t>(v)); break;
      case WYX_QUANT_TF16: set<uint16_t>(w, h, d, static_cast<uint16_t>(v)); break;
      case WYX_QUANT_SIGNED_TF16: set<int16_t>(w, h, d, static_cast<int16_t>(v)); break;
      case WYX_QUANT_TF32: set<uint32_t>(w, h, d, static_cast<uint32_t>(v)); break;
      default: set<float>(w, h, d, static_cast<float>(v)); break;
    }
  }

  uint32_t width() const { return ext_[0].size; }
  uint32_t height() const { return ext_[1].size; }
  uint32_t depth() const { return ext_[2].size; }

  _wyx_buffer_v2_t rec;
  std::vector<uint8_t> data;

 private:
  void set_dim(int r, uint32_t type, uint32_t elem, uint32_t count, uint32_t padding, uint32_t stride) {
    wyx_buffer_dim& dim = rec.desc.dims[r];
    dim.dim_type = type;
    dim.element_size = elem;
    dim.num_elements = count;
    dim.padding = padding;
    dim.length = stride;
    dim.stride = stride;
    dim.block_size = 1;
  }

  int layout_;
  uint32_t e_;
  test_extent ext_[3];
  uint32_t ids_[3] = {};
  uint32_t blocks_ = 0;
};
