#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/wyx_convert_row.h"

// A tile of a buffer turned over: `rows` rows of `cols` elements of
// `elem_size` bytes, row i at src + i x src_row with its elements packed,
// become `cols` rows of `rows` packed elements, row j at dst + j x dst_row:
// element (i, j) lands at dst + j x dst_row + i x elem_size, as its code in
// `codes` when those are given (1-byte elements only). Only the tile's
// elements are read and written.
struct wyx_convert_tile {
  const uint8_t* src;
  ptrdiff_t src_row;
  uint8_t* dst;
  ptrdiff_t dst_row;          // at least rows x elem_size
  uint32_t rows;
  uint32_t cols;
  const wyx_requant8* codes;  // settled 8-bit requantising codes, or null
};

using wyx_convert_tile_fn = void (*)(const wyx_convert_tile& tile);

// The turner for elements of 1, 2 or 4 bytes (null for other sizes), in the
// widest form the processor has and in the form every processor of the
// target runs; both write the same bytes.
wyx_convert_tile_fn wyx_convert_tile_select(uint32_t elem_size);
wyx_convert_tile_fn wyx_convert_tile_select_baseline(uint32_t elem_size);
