#pragma once

#include <cstdint>

struct wyx_buffer_desc;

// Memory layouts of a runtime buffer, named by the dimension ids of its first
// three records, innermost first. Layout 6 is the accelerator's depth-32
// layout: width records with block width 32, then depth, then height.
enum wyx_layout_kind : int32_t {
  WYX_LAYOUT_INVALID = -1,
  WYX_LAYOUT_W_H_D = 0,
  WYX_LAYOUT_W_D_H = 1,
  WYX_LAYOUT_H_W_D = 2,
  WYX_LAYOUT_H_D_W = 3,
  WYX_LAYOUT_D_W_H = 4,  // the caller's interleaved layout
  WYX_LAYOUT_D_H_W = 5,
  WYX_LAYOUT_D32 = 6,
};

// Coordinates by dimension id of the runtime descriptors.
enum wyx_coord : uint32_t { WYX_COORD_W = 0, WYX_COORD_H = 1, WYX_COORD_D = 2 };

constexpr uint32_t WYX_D32_LANES = 32;

// What the conversion module and the CPU tail derive from one descriptor.
// Every byte offset is relative to the buffer's CPU address.
struct wyx_memory_layout {
  int32_t kind = WYX_LAYOUT_INVALID;
  uint32_t elem_size = 0;  // E, the largest element size of the three records
  uint32_t ids[3] = {};    // dimension id of records 0, 1, 2
  uint32_t size[3] = {};   // valid elements, by coordinate (width, height, depth)
  uint32_t start[3] = {};  // first valid element, by coordinate
  uint64_t step[3] = {};   // bytes between neighbours, by coordinate; for D32 the
                           // depth step holds only inside a 32-lane group
  uint64_t origin = 0;     // byte offset of element (0, 0, 0) without the D32
                           // depth part, which depth_offset adds
  uint64_t row_bytes = 0;  // R (layouts 0-5) or the block row B (D32)
  uint64_t plane_bytes = 0;
  uint32_t blocks = 0;     // D32: 32-lane groups per pixel
  uint64_t span = 0;       // bytes from the base that the valid elements (and, for
                           // D32, the full lanes of their groups) reach; 0 when empty
  uint64_t total_bytes = 0;  // third record's extent x plane, the byte count that
                             // decides between inline and worker runs

  bool valid() const { return kind != WYX_LAYOUT_INVALID; }
  bool is_d32() const { return kind == WYX_LAYOUT_D32; }
  uint64_t elements() const { return static_cast<uint64_t>(size[0]) * size[1] * size[2]; }

  // Byte offset of depth index d (0-based within the valid part) from a pixel.
  uint64_t depth_offset(uint32_t d) const {
    if (!is_d32()) return static_cast<uint64_t>(d) * step[WYX_COORD_D];
    const uint64_t lane = static_cast<uint64_t>(start[WYX_COORD_D]) + d;
    return (lane / WYX_D32_LANES) * row_bytes + (lane % WYX_D32_LANES) * elem_size;
  }

  // Byte offset of the pixel (w, h) at depth index 0.
  uint64_t pixel_offset(uint32_t w, uint32_t h) const {
    return origin + w * step[WYX_COORD_W] + h * step[WYX_COORD_H];
  }

  uint64_t offset(uint32_t w, uint32_t h, uint32_t d) const { return pixel_offset(w, h) + depth_offset(d); }

  // Whether a buffer at base of size bytes holds every element the layout addresses.
  bool fits(const void* base, uint64_t size) const { return valid() && base != nullptr && span <= size; }
};

// Derives the layout of a descriptor. Logs "Invalid Memory Layout" and leaves
// the kind invalid for id combinations without a layout, and for descriptors
// whose strides cannot address their own elements: fewer than three records,
// element sizes other than 1, 2 and 4, offsets beyond 64 bits, or extents too
// short for the elements, so that the span is shorter than the bytes the
// elements (for depth-32 the pixels' whole groups) take without sharing one.
// Such a layout, a zero row extent under many pixels for one, revisits its
// bytes, and converting it would take work that grows with its counts
// instead of with its buffer.
wyx_layout_kind get_memory_layout(const wyx_buffer_desc& desc, wyx_memory_layout& out);
