#include "runtime/wyx_memory_layout.h"

#include <algorithm>

#include "graph/ozm_nn_checked_size.h"
#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_log.h"

namespace {

struct layout_row {
  wyx_layout_kind kind;
  uint32_t ids[3];
};

// Layouts 0-5 by the dimension ids of records 0, 1, 2; the depth-32 layout
// shares the ids of layout 1 and is told apart by its block width.
constexpr layout_row kLayouts[] = {
    {WYX_LAYOUT_W_H_D, {WYX_DIM_X, WYX_DIM_Y, WYX_DIM_I}},
    {WYX_LAYOUT_W_D_H, {WYX_DIM_X, WYX_DIM_I, WYX_DIM_Y}},
    {WYX_LAYOUT_H_W_D, {WYX_DIM_Y, WYX_DIM_X, WYX_DIM_I}},
    {WYX_LAYOUT_H_D_W, {WYX_DIM_Y, WYX_DIM_I, WYX_DIM_X}},
    {WYX_LAYOUT_D_W_H, {WYX_DIM_I, WYX_DIM_X, WYX_DIM_Y}},
    {WYX_LAYOUT_D_H_W, {WYX_DIM_I, WYX_DIM_Y, WYX_DIM_X}},
};

// Offsets stay far below 2^63 so that adding a few of them cannot wrap.
constexpr uint64_t kOffsetLimit = 1ull << 60;

struct checked {
  bool ok = true;
  uint64_t mul(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    ok = ok && ozm_nn_checked_size::mul(a, b, kOffsetLimit, r);
    return r;
  }
  uint64_t add(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    ok = ok && ozm_nn_checked_size::add(a, b, kOffsetLimit, r);
    return r;
  }
};

wyx_layout_kind kind_of(const wyx_buffer_dim* dims) {
  for (const layout_row& row : kLayouts) {
    if (dims[0].dim_type == row.ids[0] && dims[1].dim_type == row.ids[1] && dims[2].dim_type == row.ids[2]) {
      if (row.kind == WYX_LAYOUT_W_D_H && dims[0].block_size == WYX_D32_LANES) return WYX_LAYOUT_D32;
      return row.kind;
    }
  }
  return WYX_LAYOUT_INVALID;
}

bool derive_plain(const wyx_buffer_dim* dims, wyx_memory_layout& l) {
  checked c;
  const uint64_t e = l.elem_size;
  const uint64_t steps[3] = {e, dims[0].stride, c.mul(dims[1].stride, dims[0].stride)};
  const uint64_t starts[3] = {dims[0].padding / e, dims[1].padding, dims[2].padding};
  l.row_bytes = steps[1];
  l.plane_bytes = steps[2];
  for (int r = 0; r < 3; ++r) {
    const uint32_t coord = l.ids[r];
    l.size[coord] = dims[r].num_elements;
    l.start[coord] = static_cast<uint32_t>(starts[r]);
    l.step[coord] = steps[r];
    l.origin = c.add(l.origin, c.mul(starts[r], steps[r]));
  }
  l.total_bytes = c.mul(dims[2].stride, l.plane_bytes);
  if (l.size[0] != 0 && l.size[1] != 0 && l.size[2] != 0) {
    uint64_t last = l.origin;
    for (int r = 0; r < 3; ++r) last = c.add(last, c.mul(dims[r].num_elements - 1ull, steps[r]));
    l.span = c.add(last, e);
  }
  return c.ok;
}

bool derive_d32(const wyx_buffer_dim* dims, wyx_memory_layout& l) {
  checked c;
  const uint64_t e = l.elem_size;
  l.size[WYX_COORD_W] = dims[0].num_elements;
  l.size[WYX_COORD_D] = dims[1].num_elements;
  l.size[WYX_COORD_H] = dims[2].num_elements;
  l.start[WYX_COORD_W] = dims[0].padding;
  l.start[WYX_COORD_D] = static_cast<uint32_t>(dims[1].padding / e);
  l.start[WYX_COORD_H] = dims[2].padding;
  const uint64_t lanes_used = c.add(l.start[WYX_COORD_D], l.size[WYX_COORD_D]);
  l.blocks = static_cast<uint32_t>(std::min<uint64_t>((lanes_used + WYX_D32_LANES - 1) / WYX_D32_LANES, UINT32_MAX));
  l.row_bytes = c.mul(c.mul(dims[0].stride, WYX_D32_LANES), e);
  l.plane_bytes = c.mul(l.blocks, l.row_bytes);
  l.step[WYX_COORD_W] = WYX_D32_LANES * e;
  l.step[WYX_COORD_H] = l.plane_bytes;
  l.step[WYX_COORD_D] = e;
  l.origin = c.add(c.mul(l.start[WYX_COORD_H], l.plane_bytes), c.mul(l.start[WYX_COORD_W], WYX_D32_LANES * e));
  l.total_bytes = c.mul(dims[2].stride, l.plane_bytes);
  if (l.size[0] != 0 && l.size[1] != 0 && l.size[2] != 0) {
    const uint64_t last_pixel = c.add(c.add(l.origin, c.mul(l.size[WYX_COORD_W] - 1ull, l.step[WYX_COORD_W])),
                                      c.mul(l.size[WYX_COORD_H] - 1ull, l.step[WYX_COORD_H]));
    const uint64_t last_group = c.mul((lanes_used - 1) / WYX_D32_LANES, l.row_bytes);
    l.span = c.add(c.add(last_pixel, last_group), WYX_D32_LANES * e);
  }
  return c.ok;
}

// The bytes the valid elements take when no two of them share a byte: E
// for each element, and for depth-32 every lane of every group of each
// pixel, which the depth-group moves write whole. A layout without
// revisits reaches at least these bytes; one whose span is shorter walks
// some bytes more than once, and the work of converting it grows with its
// counts instead of with its buffer. Saturates at the offset limit.
uint64_t own_bytes(const wyx_memory_layout& l) {
  if (l.size[0] == 0 || l.size[1] == 0 || l.size[2] == 0) return 0;
  checked c;
  const uint64_t per_pixel = l.is_d32() ? c.mul(l.blocks, WYX_D32_LANES) : l.size[WYX_COORD_D];
  const uint64_t bytes = c.mul(c.mul(c.mul(l.size[WYX_COORD_W], l.size[WYX_COORD_H]), per_pixel), l.elem_size);
  return c.ok ? bytes : kOffsetLimit;
}

}  // namespace

wyx_layout_kind get_memory_layout(const wyx_buffer_desc& desc, wyx_memory_layout& out) {
  out = wyx_memory_layout{};
  const wyx_buffer_dim* dims = desc.dims;
  wyx_layout_kind kind = desc.num_dims >= 3 ? kind_of(dims) : WYX_LAYOUT_INVALID;
  if (kind != WYX_LAYOUT_INVALID) {
    out.elem_size = std::max({dims[0].element_size, dims[1].element_size, dims[2].element_size});
    if (out.elem_size != 1 && out.elem_size != 2 && out.elem_size != 4) kind = WYX_LAYOUT_INVALID;
  }
  if (kind != WYX_LAYOUT_INVALID) {
    for (int r = 0; r < 3; ++r) out.ids[r] = dims[r].dim_type;
    out.kind = kind;
    const bool ok = kind == WYX_LAYOUT_D32 ? derive_d32(dims, out) : derive_plain(dims, out);
    if (!ok) kind = WYX_LAYOUT_INVALID;
  }
  if (kind != WYX_LAYOUT_INVALID) {
    const uint64_t own = own_bytes(out);
    if (own > out.span) {
      WYX_LOGE(nullptr, "Memory layout: elements of %llu bytes revisit the %llu bytes they reach",
               static_cast<unsigned long long>(own), static_cast<unsigned long long>(out.span));
      kind = WYX_LAYOUT_INVALID;
    }
  }
  if (kind == WYX_LAYOUT_INVALID) {
    out = wyx_memory_layout{};
    WYX_LOGE(nullptr, "Invalid Memory Layout");
  }
  return kind;
}
