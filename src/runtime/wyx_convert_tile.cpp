#include "runtime/wyx_convert_tile.h"

#include <algorithm>
#include <cstring>

#include "runtime/wyx_convert_row.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// On x86-64 the turners are built a second time for AVX2 and chosen at run
// time, as the row kernels are: the wider unpacks turn two blocks at once,
// and the byte shuffles weave tiles of a few rows (the channels of a
// picture) without the zero rows a block would turn.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WYX_TILE_AVX2 1
#include <immintrin.h>
#else
#define WYX_TILE_AVX2 0
#endif

namespace {

// The bit reversal of each m < n in log2(n) bits, as a table so that the
// unrolled loops index it with constants.
template <uint32_t N>
struct reversal {
  uint8_t of[N];
};

template <uint32_t N>
constexpr reversal<N> reversal_of() {
  reversal<N> r{};
  for (uint32_t m = 0; m < N; ++m)
    for (uint32_t b = 1, bits = m; b < N; b <<= 1, bits >>= 1) r.of[m] = static_cast<uint8_t>((r.of[m] << 1) | (bits & 1));
  return r;
}

template <uint32_t N>
constexpr reversal<N> kReversed = reversal_of<N>();

// Any tile element by element, each through the codes when the tile has
// them: the tiles of a single row or column, and every tile on targets
// without SSE2.
template <uint32_t E>
void turn_elements(const wyx_convert_tile& t) {
  for (uint32_t j = 0; j < t.cols; ++j)
    for (uint32_t i = 0; i < t.rows; ++i) {
      uint8_t* out = t.dst + static_cast<ptrdiff_t>(j) * t.dst_row + static_cast<size_t>(i) * E;
      std::memcpy(out, t.src + static_cast<ptrdiff_t>(i) * t.src_row + static_cast<size_t>(j) * E, E);
      if (E == 1 && t.codes != nullptr) *out = t.codes->codes[*out];
    }
}

#if defined(__SSE2__)
#define WYX_LANES_WIDE 0
#include "runtime/wyx_convert_lanes.inc"
#include "runtime/wyx_convert_requant8_lanes.inc"

template <uint32_t E, typename Map>
bool turned_by_shuffles(const wyx_convert_tile&, const Map&) {
  return false;
}
#endif

#include "runtime/wyx_convert_tile_loop.inc"

#if WYX_TILE_AVX2
// The byte shuffles of the tiles of a few rows or columns: for each 16-byte
// vector written, which byte of each vector read goes where (0x80: none).

template <uint32_t E, uint32_t N>
struct weave_masks {
  uint8_t byte[N][N][16];  // [written vector][read vector][byte]
};

struct origin {
  uint32_t vector, byte;
};

// The masks of a weave whose written vector w takes its byte b from byte
// from(w, b).byte of read vector from(w, b).vector.
template <uint32_t E, uint32_t N, typename From>
constexpr weave_masks<E, N> masks_from(From from) {
  weave_masks<E, N> m{};
  for (uint32_t w = 0; w < N; ++w)
    for (uint32_t v = 0; v < N; ++v)
      for (uint32_t b = 0; b < 16; ++b) {
        const origin o = from(w, b);
        m.byte[w][v][b] = o.vector == v ? static_cast<uint8_t>(o.byte) : 0x80;
      }
  return m;
}

// Weaving R rows of E-byte elements into pixels of R elements: the
// elements of the pixels of each 16 / E columns, in order, from their rows.
template <uint32_t E, uint32_t R>
constexpr weave_masks<E, R> kWeave = masks_from<E, R>([](uint32_t k, uint32_t b) {
  const uint32_t element = (16 * k + b) / E;
  return origin{element % R, element / R * E + b % E};
});

// Unweaving 16 / E packed pixels of C elements into C columns: column j's
// elements from where they lie in the pixels' bytes.
template <uint32_t E, uint32_t C>
constexpr weave_masks<E, C> kUnweave = masks_from<E, C>([](uint32_t j, uint32_t b) {
  const uint32_t at = (b / E * C + j) * E + b % E;
  return origin{at / 16, at % 16};
});

#pragma GCC push_options
#pragma GCC target("avx2")

namespace wide {

#undef WYX_LANES_WIDE
#define WYX_LANES_WIDE 1
#include "runtime/wyx_convert_lanes.inc"
#include "runtime/wyx_convert_requant8_lanes.inc"

// Each mask in both halves.
template <uint32_t E, uint32_t N>
void load_masks(const weave_masks<E, N>& w, lane masks[N][N]) {
#pragma GCC unroll 8
  for (uint32_t a = 0; a < N; ++a)
#pragma GCC unroll 8
    for (uint32_t b = 0; b < N; ++b) masks[a][b] = lane_of_16(w.byte[a][b]);
}

// Tiles of R rows and at least 32 / E columns, written as packed pixels:
// each step reads 32 / E columns of every row and writes their pixels, the
// columns of each 16-byte half woven by the masks. The last step is moved
// back to end at the edge.
template <uint32_t E, uint32_t R, typename Map>
void weave(const wyx_convert_tile& t, const Map& codes) {
  const Map map = codes;  // a local, which the byte stores cannot alias
  constexpr uint32_t width = 32 / E;
  lane masks[R][R];
  load_masks(kWeave<E, R>, masks);
  const uint8_t* const src = t.src;
  uint8_t* const dst = t.dst;
  const ptrdiff_t src_row = t.src_row;
  const uint32_t cols = t.cols;
  for (uint32_t j = 0; j < cols; j += width) {
    const uint32_t j0 = std::min(j, cols - width);
    lane row[R];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < R; ++i)
      row[i] = _mm256_loadu_si256(reinterpret_cast<const lane*>(src + static_cast<ptrdiff_t>(i) * src_row + j0 * E));
    lane v[R];
#pragma GCC unroll 8
    for (uint32_t k = 0; k < R; ++k) {
      v[k] = _mm256_shuffle_epi8(row[0], masks[k][0]);
#pragma GCC unroll 8
      for (uint32_t i = 1; i < R; ++i) v[k] = _mm256_or_si256(v[k], _mm256_shuffle_epi8(row[i], masks[k][i]));
      v[k] = map(v[k]);
    }
    // The step's 32R bytes are the low halves of the R vectors, then their
    // high halves: each 32-byte store takes two of these halves.
    uint8_t* out = dst + static_cast<size_t>(j0) * R * E;
#pragma GCC unroll 8
    for (uint32_t u = 0; u < 2 * R; u += 2) {
      const lane a = v[u % R], b = v[(u + 1) % R];
      const lane both = u + 1 < R    ? _mm256_permute2x128_si256(a, b, 0x20)
                        : u < R      ? _mm256_permute2x128_si256(a, b, 0x30)
                                     : _mm256_permute2x128_si256(a, b, 0x31);
      _mm256_storeu_si256(reinterpret_cast<lane*>(out + 16 * u), both);
    }
  }
}

// Tiles of packed pixels of C elements, at least 32 / E of them: each step
// reads the C vectors of 16 / E pixels into each half and writes their C
// columns, both halves of a column side by side.
template <uint32_t E, uint32_t C, typename Map>
void unweave(const wyx_convert_tile& t, const Map& codes) {
  const Map map = codes;  // a local, which the byte stores cannot alias
  constexpr uint32_t height = 32 / E;
  lane masks[C][C];
  load_masks(kUnweave<E, C>, masks);
  const uint8_t* const src = t.src;
  uint8_t* const dst = t.dst;
  const ptrdiff_t dst_row = t.dst_row;
  const uint32_t rows = t.rows;
  for (uint32_t i = 0; i < rows; i += height) {
    const uint32_t i0 = std::min(i, rows - height);
    const uint8_t* p = src + static_cast<size_t>(i0) * C * E;
    lane in[C];
#pragma GCC unroll 8
    for (uint32_t k = 0; k < C; ++k)
      in[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k))),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * (C + k))), 1);
#pragma GCC unroll 8
    for (uint32_t j = 0; j < C; ++j) {
      lane v = _mm256_shuffle_epi8(in[0], masks[j][0]);
#pragma GCC unroll 8
      for (uint32_t k = 1; k < C; ++k) v = _mm256_or_si256(v, _mm256_shuffle_epi8(in[k], masks[j][k]));
      _mm256_storeu_si256(reinterpret_cast<lane*>(dst + static_cast<ptrdiff_t>(j) * dst_row + static_cast<size_t>(i0) * E),
                          map(v));
    }
  }
}

// Up to 8 bytes of elements a row or pixel: beyond, the blocks turn as
// quickly.
template <uint32_t E, typename Map>
bool turned_by_shuffles(const wyx_convert_tile& t, const Map& map);

#include "runtime/wyx_convert_tile_loop.inc"

// Tiles of at least 2n rows and n columns (n = 16 / E): each block takes
// rows i and i + n of its 2n rows into the halves of one vector (through
// the codes, before the unpacks claim the registers), so that after the
// unpack rounds each vector holds one column's 2n elements, one whole
// store. The last block of each row or column of blocks is moved back to
// end at the edge.
template <uint32_t E, typename Map>
void turn_pairs(const wyx_convert_tile& t, const Map& codes) {
  const Map map = codes;  // a local, which the byte stores cannot alias
  constexpr uint32_t n = 16 / E;
  const uint8_t* const src = t.src;
  uint8_t* const dst = t.dst;
  const ptrdiff_t src_row = t.src_row;
  const uint32_t rows = t.rows, cols = t.cols;
  const ptrdiff_t out_row = t.dst_row;
  for (uint32_t j = 0; j < cols; j += n) {
    const uint32_t j0 = std::min(j, cols - n);
    for (uint32_t i = 0; i < rows; i += 2 * n) {
      const uint32_t i0 = std::min(i, rows - 2 * n);
      const uint8_t* p = src + static_cast<ptrdiff_t>(i0) * src_row + static_cast<size_t>(j0) * E;
      lane x[n];
#pragma GCC unroll 16
      for (uint32_t k = 0; k < n; ++k) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<ptrdiff_t>(k) * src_row));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<ptrdiff_t>(k + n) * src_row));
        x[k] = map(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
      }
      unpack_rounds<E>(x);
      uint8_t* out = dst + static_cast<ptrdiff_t>(j0) * out_row + static_cast<size_t>(i0) * E;
#pragma GCC unroll 16
      for (uint32_t c = 0; c < n; ++c)
        _mm256_storeu_si256(reinterpret_cast<lane*>(out + c * out_row), x[kReversed<n>.of[c]]);
    }
  }
}

template <uint32_t E, typename Map, uint32_t N>
bool woven(const wyx_convert_tile& t, const Map& map) {
  constexpr uint32_t kMost = 8 / E, width = 32 / E;
  if constexpr (N <= kMost) {
    if (t.rows == N && t.cols >= width && t.dst_row == static_cast<ptrdiff_t>(N * E)) {
      weave<E, N>(t, map);
      return true;
    }
    if (t.cols == N && t.rows >= width && t.src_row == static_cast<ptrdiff_t>(N * E)) {
      unweave<E, N>(t, map);
      return true;
    }
    return woven<E, Map, N + 1>(t, map);
  }
  return false;
}

template <uint32_t E, typename Map>
bool turned_by_shuffles(const wyx_convert_tile& t, const Map& map) {
  if (woven<E, Map, 2>(t, map)) return true;
  if (t.rows >= 32 / E && t.cols >= 16 / E) {
    turn_pairs<E>(t, map);
    return true;
  }
  return false;
}

}  // namespace wide

#pragma GCC pop_options
#endif

}  // namespace

wyx_convert_tile_fn wyx_convert_tile_select(uint32_t elem_size) {
#if WYX_TILE_AVX2
  if (wyx_convert_rows_wide()) return wide::tiles_for(elem_size);
#endif
  return tiles_for(elem_size);
}

wyx_convert_tile_fn wyx_convert_tile_select_baseline(uint32_t elem_size) { return tiles_for(elem_size); }
