#include "runtime/wyx_convert_job.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_convert_status.h"
#include "runtime/wyx_log.h"

namespace {

// Buffers below these byte counts are converted on the calling thread;
// larger ones may be shared with the workers, when that pays (the module
// decides by what conversions cost).
constexpr uint64_t kInlineBytes = 40961;
constexpr uint64_t kInlineGroupBytes = 81921;

// Quantisation values closer than this count as equal.
constexpr float kQuantEpsilon = 5e-5f;

// ---------------------------------------------------------------------------
// Which layout pairs each code converts (source layout, destination layout).

constexpr uint64_t pair_bit(int src, int dst) { return 1ull << (src * 7 + dst); }

constexpr uint64_t plain_pairs() {
  uint64_t m = 0;
  for (int s = 0; s <= 5; ++s)
    for (int d = 0; d <= 5; ++d) m |= pair_bit(s, d);
  return m;
}

constexpr uint64_t kD32Io = pair_bit(4, 6) | pair_bit(6, 4);
constexpr uint64_t kCopyPairs = plain_pairs() | pair_bit(0, 6) | pair_bit(6, 0) | kD32Io | pair_bit(6, 6);
constexpr uint64_t kConvertPairs = plain_pairs() | kD32Io;
constexpr uint64_t kSignedPairs = pair_bit(0, 0) | pair_bit(0, 4) | pair_bit(4, 0) | pair_bit(4, 4) | kD32Io;

struct code_row {
  wyx_convert_code code;
  uint64_t pairs;  // layout pairs the code converts
};

constexpr code_row kCodeRows[WYX_CONV_CODE_COUNT] = {
    {WYX_CONV_COPY8, kCopyPairs},
    {WYX_CONV_TF8_TO_FLOAT, kConvertPairs},
    {WYX_CONV_TF8_TO_TF8, kConvertPairs},
    {WYX_CONV_FLOAT_TO_TF8, kConvertPairs},
    {WYX_CONV_COPY16, kCopyPairs},
    {WYX_CONV_TF16_TO_FLOAT, kConvertPairs},
    {WYX_CONV_TF16_TO_TF16, kConvertPairs},
    {WYX_CONV_FLOAT_TO_TF16, kConvertPairs},
    {WYX_CONV_GROUPS8, kD32Io},
    {WYX_CONV_GROUPS16, kD32Io},
    {WYX_CONV_TF8_TO_STF8, kSignedPairs},
    {WYX_CONV_FLOAT_TO_STF8, kSignedPairs},
    {WYX_CONV_TF16_TO_STF16, kSignedPairs},
    {WYX_CONV_FLOAT_TO_STF16, kSignedPairs},
    {WYX_CONV_STF8_TO_FLOAT, kSignedPairs},
    {WYX_CONV_STF16_TO_FLOAT, kSignedPairs},
};

bool pair_supported(uint32_t code, int32_t src_layout, int32_t dst_layout) {
  if (code >= WYX_CONV_CODE_COUNT || src_layout < 0 || dst_layout < 0) return false;
  return (kCodeRows[code].pairs & pair_bit(src_layout, dst_layout)) != 0;
}

// ---------------------------------------------------------------------------
// Choosing the code.

enum class same_test { none, params, block };

struct code_choice {
  uint32_t src_kind;
  uint32_t dst_kind;
  same_test test;
  wyx_convert_code same_code;  // when the test holds
  wyx_convert_code code;
  const char* same_message;
  const char* message;
};

constexpr code_choice kChoices[] = {
    {WYX_QUANT_TF8, WYX_QUANT_FLOAT, same_test::none, WYX_CONV_TF8_TO_FLOAT, WYX_CONV_TF8_TO_FLOAT, nullptr, "Conversion: tf8 to float"},
    {WYX_QUANT_SIGNED_TF8, WYX_QUANT_FLOAT, same_test::none, WYX_CONV_STF8_TO_FLOAT, WYX_CONV_STF8_TO_FLOAT, nullptr, "Conversion: signed tf8 to float"},
    {WYX_QUANT_TF16, WYX_QUANT_FLOAT, same_test::none, WYX_CONV_TF16_TO_FLOAT, WYX_CONV_TF16_TO_FLOAT, nullptr, "Conversion: tf16 to float"},
    {WYX_QUANT_SIGNED_TF16, WYX_QUANT_FLOAT, same_test::none, WYX_CONV_STF16_TO_FLOAT, WYX_CONV_STF16_TO_FLOAT, nullptr, "Conversion: signed tf16 to float"},
    {WYX_QUANT_FLOAT, WYX_QUANT_TF8, same_test::none, WYX_CONV_FLOAT_TO_TF8, WYX_CONV_FLOAT_TO_TF8, nullptr, "Conversion: float to tf8"},
    {WYX_QUANT_FLOAT, WYX_QUANT_SIGNED_TF8, same_test::none, WYX_CONV_FLOAT_TO_STF8, WYX_CONV_FLOAT_TO_STF8, nullptr, "Conversion: float to tf8 signed"},
    {WYX_QUANT_FLOAT, WYX_QUANT_TF16, same_test::none, WYX_CONV_FLOAT_TO_TF16, WYX_CONV_FLOAT_TO_TF16, nullptr, "Conversion: float to tf16"},
    {WYX_QUANT_FLOAT, WYX_QUANT_SIGNED_TF16, same_test::none, WYX_CONV_FLOAT_TO_STF16, WYX_CONV_FLOAT_TO_STF16, nullptr, "Conversion: float to tf16 signed"},
    {WYX_QUANT_TF8, WYX_QUANT_TF8, same_test::params, WYX_CONV_COPY8, WYX_CONV_TF8_TO_TF8, "Conversion: copy tf8 to tf8", "Conversion: convert tf8 to tf8"},
    {WYX_QUANT_SIGNED_TF8, WYX_QUANT_TF8, same_test::params, WYX_CONV_COPY8, WYX_CONV_TF8_TO_TF8, "Conversion: copy tf8 to tf8", "Conversion: convert tf8 to tf8"},
    {WYX_QUANT_TF8, WYX_QUANT_SIGNED_TF8, same_test::params, WYX_CONV_COPY8, WYX_CONV_TF8_TO_STF8, "Conversion: copy tf8 to tf8", "Conversion: convert tf8 to tf8 signed"},
    {WYX_QUANT_SIGNED_TF8, WYX_QUANT_SIGNED_TF8, same_test::params, WYX_CONV_COPY8, WYX_CONV_TF8_TO_STF8, "Conversion: copy tf8 to tf8", "Conversion: convert tf8 to tf8 signed"},
    {WYX_QUANT_TF16, WYX_QUANT_TF16, same_test::block, WYX_CONV_COPY16, WYX_CONV_TF16_TO_TF16, "Conversion: copy tf16 to tf16", "Conversion: convert tf16 to tf16"},
    {WYX_QUANT_SIGNED_TF16, WYX_QUANT_TF16, same_test::block, WYX_CONV_COPY16, WYX_CONV_TF16_TO_TF16, "Conversion: copy tf16 to tf16", "Conversion: convert tf16 to tf16"},
    {WYX_QUANT_TF16, WYX_QUANT_SIGNED_TF16, same_test::block, WYX_CONV_COPY16, WYX_CONV_TF16_TO_STF16, "Conversion: copy tf16 to tf16", "Conversion: convert tf16 to tf16 signed"},
    {WYX_QUANT_SIGNED_TF16, WYX_QUANT_SIGNED_TF16, same_test::block, WYX_CONV_COPY16, WYX_CONV_TF16_TO_STF16, "Conversion: copy tf16 to tf16", "Conversion: convert tf16 to tf16 signed"},
};

bool close(float a, float b) { return std::fabs(a - b) < kQuantEpsilon; }

bool same_params(const wyx_buffer_desc& a, const wyx_buffer_desc& b) {
  return close(a.min, b.min) && close(a.max, b.max) && close(a.offset, b.offset) && close(a.delta, b.delta);
}

// The 32 bytes from the kind on: kind, min, max, offset, delta, beta, two words.
bool same_block(const wyx_buffer_desc& a, const wyx_buffer_desc& b) {
  constexpr size_t kBlockBytes = offsetof(wyx_buffer_desc, buffer_id) - offsetof(wyx_buffer_desc, quant_kind);
  return std::memcmp(&a.quant_kind, &b.quant_kind, kBlockBytes) == 0;
}

bool is_8bit(uint32_t kind) { return kind == WYX_QUANT_TF8 || kind == WYX_QUANT_SIGNED_TF8; }
bool is_16bit(uint32_t kind) { return kind == WYX_QUANT_TF16 || kind == WYX_QUANT_SIGNED_TF16; }

uint32_t kind_elem_size(uint32_t kind) {
  if (is_8bit(kind)) return 1;
  if (is_16bit(kind)) return 2;
  return kind == WYX_QUANT_FLOAT ? 4 : 0;
}

uint32_t sign_mask(uint32_t kind) {
  if (kind == WYX_QUANT_SIGNED_TF8) return 0x80u;
  return kind == WYX_QUANT_SIGNED_TF16 ? 0x8000u : 0u;
}

// The module's own parameters of a quantised buffer, from its range alone.
struct derived_quant {
  float scale;
  float offset;
};

// The offset is rounded from the exact quotient (in double precision): for
// the common symmetric ranges min / scale is a half (-1..1 gives -127.5),
// which single precision would land just beside and round the other way.
derived_quant derive_quant(const wyx_buffer_desc& d) {
  const double divisor = is_16bit(d.quant_kind) ? 65535.0 : 255.0;
  const double scale = (static_cast<double>(d.max) - static_cast<double>(d.min)) / divisor;
  return {static_cast<float>(scale), static_cast<float>(std::round(static_cast<double>(d.min) / scale))};
}

// An integer code from a float, truncated toward zero and kept inside the
// 32-bit range (NaN gives 0) so that the conversion is always defined.
int64_t truncate_code(float v) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::max(-2147483648.0f, std::min(2147483520.0f, v)));
}

// ---------------------------------------------------------------------------
// The job and its plan.


struct range {
  uint32_t begin;
  uint32_t end;
};

// Contiguous share k of n items among `parts`.
range share(uint32_t n, uint32_t k, uint32_t parts) {
  return {static_cast<uint32_t>(static_cast<uint64_t>(n) * k / parts),
          static_cast<uint32_t>(static_cast<uint64_t>(n) * (k + 1) / parts)};
}

struct loop_share {
  range r[3];  // inner, middle, outer
};

// Each worker takes a contiguous block of the outermost loop that has enough
// iterations, so workers write disjoint and mostly separate cache lines. A
// turned job's third loop comes first, then the longer of its tile's two:
// cut along the shorter one, its tiles would be a few rows or columns wide.
loop_share split(const wyx_convert_job& job, uint32_t index, uint32_t workers) {
  const uint32_t* count = job.count;
  loop_share s{{{0, count[0]}, {0, count[1]}, {0, count[2]}}};
  if (workers <= 1) return s;
  uint32_t order[3] = {2, 1, 0};
  if (job.tile != nullptr) {
    const bool rows_longer = count[0] > count[job.tile_loop];
    order[0] = 3 - job.tile_loop;
    order[1] = rows_longer ? 0 : job.tile_loop;
    order[2] = rows_longer ? job.tile_loop : 0;
  }
  for (const uint32_t loop : order) {
    if (count[loop] >= workers || loop == order[2]) {
      s.r[loop] = share(count[loop], index, workers);
      return s;
    }
  }
  return s;
}

uint32_t coord_of(const uint32_t c[3], const wyx_convert_job& job, uint32_t axis) {
  for (int loop = 0; loop < 3; ++loop)
    if (job.coord[loop] == axis) return c[loop];
  return 0;
}

uint64_t offset_at(const wyx_memory_layout& l, const wyx_convert_job& job, const uint32_t c[3]) {
  return l.offset(coord_of(c, job, WYX_COORD_W), coord_of(c, job, WYX_COORD_H), coord_of(c, job, WYX_COORD_D));
}

// Lanes left in the depth-32 group of depth index d (a bound for a row
// segment that must not cross into the next group).
uint32_t lanes_left(const wyx_memory_layout& l, uint32_t d) {
  return WYX_D32_LANES - (l.start[WYX_COORD_D] + d) % WYX_D32_LANES;
}

// The lanes of short pixels move between their depth-32 groups and the
// packed scratch row in copies of constant length:
// - into depth-32 the job's group writer writes each group whole, in one
//   pass, from the scratch row (which has room before its first pixel for
//   the depth start): the group's other lanes get the zero point when the
//   destination is nothing but these groups (it was not filled
//   beforehand), else keep what they hold;
// - out of depth-32 a window of 16 lanes from the pixel's first lane moves
//   to the scratch row, its bytes beyond the pixel landing where the next
//   pixel is then written, or past the run; the window must stay inside the
//   group, or the lanes move one by one.
constexpr uint32_t kWindowLanes = 16;
constexpr uint32_t kScratchRoom = WYX_D32_LANES * 2;  // before and after the run

bool moves_windows(const wyx_memory_layout& d32) {
  return d32.start[WYX_COORD_D] + kWindowLanes <= WYX_D32_LANES && d32.elem_size <= 2;
}

template <uint32_t E>
void windows_out_of(const uint8_t* lanes, uint64_t lane_step, uint8_t* row, uint32_t pixel_bytes, uint32_t pixels) {
  for (uint32_t p = 0; p < pixels; ++p, lanes += lane_step, row += pixel_bytes)
    std::memcpy(row, lanes, kWindowLanes * E);
}

void move_pixels(const wyx_convert_job& job, uint8_t* lanes, uint64_t lane_step, uint8_t* row, uint32_t pixel_bytes,
                 uint32_t pixels) {
  const bool into = job.dst_layout.is_d32();
  const wyx_memory_layout& d32 = into ? job.dst_layout : job.src_layout;
  const bool wide = d32.elem_size == 2;
  if (into && job.groups != nullptr) {
    const uint32_t start_bytes = d32.start[WYX_COORD_D] * d32.elem_size;
    job.groups({lanes, lane_step, row, pixel_bytes, pixels, start_bytes, job.whole_groups, job.zero_point});
  } else if (!into && moves_windows(d32)) {
    wide ? windows_out_of<2>(lanes, lane_step, row, pixel_bytes, pixels)
         : windows_out_of<1>(lanes, lane_step, row, pixel_bytes, pixels);
  } else {
    for (uint32_t p = 0; p < pixels; ++p, lanes += lane_step, row += pixel_bytes)
      for (uint32_t b = 0; b < pixel_bytes; ++b) into ? lanes[b] = row[b] : row[b] = lanes[b];
  }
}

// Between depth-32 and pixels packed one after another, with a short depth
// inside one group: a pixel's few elements would cost a row call each, so
// runs of pixels go through a packed scratch row instead. Into depth-32 the
// vectorised kernel converts the run into the scratch row, which is then
// copied pixel by pixel into the lanes; out of depth-32 the lanes are
// gathered into the scratch row first and the kernel converts it from there.
void run_staged(const wyx_convert_job& job, const loop_share& s) {
  const wyx_memory_layout& sl = job.src_layout;
  const wyx_memory_layout& dl = job.dst_layout;
  const bool into = dl.is_d32();
  const wyx_memory_layout& d32 = into ? dl : sl;
  const wyx_memory_layout& flat = into ? sl : dl;
  const uint32_t depth = job.count[0];
  const uint32_t pixel_bytes = depth * d32.elem_size;
  constexpr uint32_t kScratchBytes = 4096;
  // The run, with room before and after it for the group and window copies
  // and no byte left unset.
  alignas(64) uint8_t scratch[kScratchRoom + kScratchBytes + kScratchRoom] = {};
  uint8_t* const run = scratch + kScratchRoom;
  const uint32_t chunk = std::max(1u, kScratchBytes / std::max(1u, pixel_bytes));
  wyx_convert_rows rows{};
  rows.n_mid = 1;
  rows.src_step = static_cast<ptrdiff_t>(into ? flat.step[WYX_COORD_D] : d32.elem_size);
  rows.dst_step = static_cast<ptrdiff_t>(into ? d32.elem_size : flat.step[WYX_COORD_D]);
  const uint64_t lane_step = d32.step[WYX_COORD_W];
  for (uint32_t h = s.r[2].begin; h < s.r[2].end; ++h) {
    for (uint32_t w = s.r[1].begin; w < s.r[1].end; w += chunk) {
      const uint32_t pixels = std::min(chunk, s.r[1].end - w);
      rows.n = pixels * depth;
      const uint64_t lanes_at = d32.offset(w, h, 0);
      const uint64_t flat_at = flat.offset(w, h, 0);
      if (into) {
        rows.src = job.src + flat_at;
        rows.dst = run;
        job.row(rows, job.args);
        move_pixels(job, job.dst + lanes_at, lane_step, run, pixel_bytes, pixels);
      } else {
        move_pixels(job, const_cast<uint8_t*>(job.src) + lanes_at, lane_step, run, pixel_bytes, pixels);
        rows.src = run;
        rows.dst = job.dst + flat_at;
        job.row(rows, job.args);
      }
    }
  }
}

// Between plain layouts whose innermost dimensions differ, each row of the
// destination is strided in the source. Tiles of the share go through a
// packed scratch instead: a tile's source rows (along the source's innermost
// dimension, the tile loop) are turned into destination order, and the row
// kernel converts the scratch into the destination's rows, one long row
// where those follow each other. Copies and 8-bit requantising codes are
// written by the turner itself, straight into the destination's rows.
void run_turned(const wyx_convert_job& job, const loop_share& s) {
  constexpr uint32_t kTileBytes = 8192;
  constexpr uint32_t kTileCols = 64;  // a tile's source rows are cut no shorter, where they are as long
  alignas(64) uint8_t scratch[kTileBytes];
  const wyx_memory_layout& sl = job.src_layout;
  const wyx_memory_layout& dl = job.dst_layout;
  const uint32_t b_loop = job.tile_loop, c_loop = 3 - job.tile_loop;
  const uint32_t a_axis = job.coord[0], b_axis = job.coord[b_loop];
  const uint32_t in_size = sl.elem_size, out_size = dl.elem_size;
  const range ra = s.r[0], rb = s.r[b_loop], rc = s.r[c_loop];
  const uint32_t tb_least = std::max(1u, std::min(rb.end - rb.begin, kTileCols));
  const uint32_t ta_most = std::max(1u, std::min(ra.end - ra.begin, kTileBytes / (tb_least * in_size)));
  const uint32_t tb_most = std::max(1u, std::min(rb.end - rb.begin, kTileBytes / (ta_most * in_size)));
  const bool moves = job.turn_only || job.turn_maps;
  wyx_convert_tile tile{};
  tile.src_row = static_cast<ptrdiff_t>(sl.step[a_axis]);
  tile.codes = job.turn_maps ? &job.args.requant8 : nullptr;
  wyx_convert_rows rows{};
  rows.src = scratch;
  rows.src_step = static_cast<ptrdiff_t>(in_size);
  rows.dst_step = static_cast<ptrdiff_t>(dl.step[a_axis]);
  uint32_t c[3];
  for (c[c_loop] = rc.begin; c[c_loop] < rc.end; ++c[c_loop]) {
    for (c[b_loop] = rb.begin; c[b_loop] < rb.end; c[b_loop] += tb_most) {
      const uint32_t tb = std::min(tb_most, rb.end - c[b_loop]);
      for (c[0] = ra.begin; c[0] < ra.end; c[0] += ta_most) {
        const uint32_t ta = std::min(ta_most, ra.end - c[0]);
        tile.src = job.src + offset_at(sl, job, c);
        tile.rows = ta;
        tile.cols = tb;
        rows.dst = job.dst + offset_at(dl, job, c);
        if (moves) {
          tile.dst = rows.dst;
          tile.dst_row = static_cast<ptrdiff_t>(dl.step[b_axis]);
          job.tile(tile);
          continue;
        }
        tile.dst = scratch;
        tile.dst_row = static_cast<ptrdiff_t>(ta) * in_size;
        job.tile(tile);
        const bool follow = dl.step[b_axis] == static_cast<uint64_t>(ta) * out_size;
        rows.n = follow ? ta * tb : ta;
        rows.n_mid = follow ? 1 : tb;
        rows.src_row = static_cast<ptrdiff_t>(ta) * in_size;
        rows.dst_row = static_cast<ptrdiff_t>(dl.step[b_axis]);
        job.row(rows, job.args);
      }
    }
  }
}

// Element-wise conversion of one worker's share. The inner loop is cut only
// where a depth-32 side's depth index crosses into the next group, so each
// block handed to the row operation is affine on both sides; the middle
// loop goes into the same block unless it walks a depth-32 depth.
void run_elements(const wyx_convert_job& job, const loop_share& s) {
  if (job.staged && s.r[0].begin == 0 && s.r[0].end == job.count[0]) {
    run_staged(job, s);
    return;
  }
  if (job.tile != nullptr) {
    run_turned(job, s);
    return;
  }
  const wyx_memory_layout& sl = job.src_layout;
  const wyx_memory_layout& dl = job.dst_layout;
  const uint32_t inner = job.coord[0];
  const uint32_t mid = job.coord[1];
  const bool cut_src = sl.is_d32() && inner == WYX_COORD_D;
  const bool cut_dst = dl.is_d32() && inner == WYX_COORD_D;
  const bool mid_affine = !((sl.is_d32() || dl.is_d32()) && mid == WYX_COORD_D);
  const uint32_t mid_block = mid_affine ? std::max(1u, s.r[1].end - s.r[1].begin) : 1;
  wyx_convert_rows rows{};
  rows.src_step = static_cast<ptrdiff_t>(sl.step[inner]);
  rows.dst_step = static_cast<ptrdiff_t>(dl.step[inner]);
  rows.src_row = static_cast<ptrdiff_t>(sl.step[mid]);
  rows.dst_row = static_cast<ptrdiff_t>(dl.step[mid]);
  uint32_t c[3];
  for (c[2] = s.r[2].begin; c[2] < s.r[2].end; ++c[2]) {
    for (c[1] = s.r[1].begin; c[1] < s.r[1].end; c[1] += mid_block) {
      rows.n_mid = std::min(mid_block, s.r[1].end - c[1]);
      for (uint32_t i = s.r[0].begin; i < s.r[0].end;) {
        uint32_t n = s.r[0].end - i;
        if (cut_src) n = std::min(n, lanes_left(sl, i));
        if (cut_dst) n = std::min(n, lanes_left(dl, i));
        c[0] = i;
        rows.src = job.src + offset_at(sl, job, c);
        rows.dst = job.dst + offset_at(dl, job, c);
        rows.n = n;
        job.row(rows, job.args);
        i += n;
      }
    }
  }
}

// Whole depth groups between a depth-32 buffer and an interleaved one (depth
// innermost). Loops: inner over groups, middle over width, outer over height.
// The element size is a template argument so that every group copy has a
// constant length and compiles to a few vector moves.
// Pixels of one partial group each (no depth start, a depth below 32),
// packed one after another on the interleaved side: a run of a row's
// pixels moves in whole vectors. Into depth-32 the group writer writes each
// group whole from the pixel's bytes and those after it, for the pixels
// whose group's worth of bytes lies inside the source; out of depth-32 a
// window of 16 or 32 lanes from each group lands on its pixel and the next
// ones, which are written afterwards, and the run's last pixels, whose
// window would pass the run's end, are moved exactly.
template <uint32_t E, bool ToD32>
bool move_single_groups(const wyx_convert_job& job, const loop_share& s) {
  constexpr uint32_t kGroupBytes = WYX_D32_LANES * E;
  const wyx_memory_layout& d32 = ToD32 ? job.dst_layout : job.src_layout;
  const wyx_memory_layout& flat = ToD32 ? job.src_layout : job.dst_layout;
  const uint32_t depth = d32.size[WYX_COORD_D];
  const uint32_t pixel_bytes = depth * E;
  if (d32.start[WYX_COORD_D] != 0 || depth >= WYX_D32_LANES || s.r[0].begin != 0 || s.r[0].end != 1 ||
      flat.step[WYX_COORD_W] != pixel_bytes || (ToD32 && job.groups == nullptr))
    return false;
  const uint32_t window = pixel_bytes <= kGroupBytes / 2 ? kGroupBytes / 2 : kGroupBytes;
  const uint8_t* src = job.src;
  uint8_t* dst = job.dst;
  const uint8_t* src_end = src + job.src_layout.span;
  const uint64_t lane_step = d32.step[WYX_COORD_W];
  const uint32_t w_begin = s.r[1].begin, w_end = s.r[1].end;
  for (uint32_t h = s.r[2].begin; h < s.r[2].end; ++h) {
    uint8_t* lanes = (ToD32 ? dst : const_cast<uint8_t*>(src)) + d32.pixel_offset(w_begin, h);
    uint8_t* row = (ToD32 ? const_cast<uint8_t*>(src) : dst) + flat.pixel_offset(w_begin, h);
    const uint32_t run = w_end - w_begin;
    uint32_t whole = 0;  // pixels moved in whole vectors
    if (ToD32) {
      const ptrdiff_t room = src_end - row - static_cast<ptrdiff_t>(kGroupBytes);
      whole = room < 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(run, static_cast<uint64_t>(room) / pixel_bytes + 1));
      job.groups({lanes, lane_step, row, pixel_bytes, whole, 0, true, job.zero_point});
    } else {
      const uint64_t run_bytes = static_cast<uint64_t>(run) * pixel_bytes;
      whole = run_bytes < window ? 0 : static_cast<uint32_t>((run_bytes - window) / pixel_bytes + 1);
      for (uint32_t p = 0; p < whole; ++p) std::memcpy(row + p * pixel_bytes, lanes + p * lane_step, window);
    }
    for (uint32_t p = whole; p < run; ++p) {
      uint8_t* group = lanes + p * lane_step;
      uint8_t* pixel = row + static_cast<uint64_t>(p) * pixel_bytes;
      if (ToD32) {
        for (uint32_t lane = 0; lane < WYX_D32_LANES; ++lane) std::memcpy(group + lane * E, &job.zero_point, E);
        std::memcpy(group, pixel, pixel_bytes);
      } else {
        std::memcpy(pixel, group, pixel_bytes);
      }
    }
  }
  return true;
}

template <uint32_t E, bool ToD32>
void move_groups(const wyx_convert_job& job, const loop_share& s) {
  if (move_single_groups<E, ToD32>(job, s)) return;
  constexpr uint32_t kGroupBytes = WYX_D32_LANES * E;
  const wyx_memory_layout& d32 = ToD32 ? job.dst_layout : job.src_layout;
  const wyx_memory_layout& flat = ToD32 ? job.src_layout : job.dst_layout;
  const uint32_t start = d32.start[WYX_COORD_D];
  const uint32_t used = start + d32.size[WYX_COORD_D];
  const uint32_t last = used / WYX_D32_LANES;  // group index of a partial last group
  const uint32_t tail_bytes = (used % WYX_D32_LANES) * E;
  // Group g of a depth-32 pixel holds positions 32g .. 32g + 31 of the
  // interleaved depth row, counted from the row's first element including
  // its start padding (both sides share the depth start).
  const uint64_t flat_start = static_cast<uint64_t>(start) * E;
  uint8_t fill[kGroupBytes];
  for (uint32_t lane = 0; lane < WYX_D32_LANES; ++lane) std::memcpy(fill + lane * E, &job.zero_point, E);
  // Every store below goes through a byte pointer, which may alias the job;
  // the loop bounds and strides are read into locals once.
  const uint8_t* src = job.src;
  uint8_t* dst = job.dst;
  const wyx_memory_layout d32_at = d32;
  const wyx_memory_layout flat_at = flat;
  const uint64_t group_step = d32.row_bytes;
  const uint32_t g_begin = s.r[0].begin, g_end = s.r[0].end;
  const uint32_t w_begin = s.r[1].begin, w_end = s.r[1].end;
  const uint32_t h_begin = s.r[2].begin, h_end = s.r[2].end;
  for (uint32_t h = h_begin; h < h_end; ++h) {
    for (uint32_t w = w_begin; w < w_end; ++w) {
      uint8_t* d32_pixel = (ToD32 ? dst : const_cast<uint8_t*>(src)) + d32_at.pixel_offset(w, h);
      uint8_t* flat_row = (ToD32 ? const_cast<uint8_t*>(src) : dst) + flat_at.pixel_offset(w, h) - flat_start;
      for (uint32_t g = g_begin; g < g_end; ++g) {
        uint8_t* group = d32_pixel + static_cast<uint64_t>(g) * group_step;
        uint8_t* row = flat_row + static_cast<uint64_t>(g) * kGroupBytes;
        const bool partial = g == last && tail_bytes != 0;
        if (ToD32) {
          if (!partial) {
            std::memcpy(group, row, kGroupBytes);
          } else {
            std::memcpy(group, fill, kGroupBytes);
            for (uint32_t b = 0; b < tail_bytes; ++b) group[b] = row[b];
          }
        } else if (!partial) {
          std::memcpy(row, group, kGroupBytes);
        } else {
          for (uint32_t b = 0; b < tail_bytes; ++b) row[b] = group[b];
        }
      }
    }
  }
}

void move_groups(const wyx_convert_job& job, const loop_share& s) {
  const bool wide = job.code == WYX_CONV_GROUPS16;
  if (job.to_d32)
    wide ? move_groups<2, true>(job, s) : move_groups<1, true>(job, s);
  else
    wide ? move_groups<2, false>(job, s) : move_groups<1, false>(job, s);
}

void run_share(const wyx_convert_job& job, const loop_share& s) {
  if (job.row != nullptr)
    run_elements(job, s);
  else
    move_groups(job, s);
}

// ---------------------------------------------------------------------------
// The steps of one buffer conversion.

struct buffer_view {
  const _wyx_buffer_v2_t* buf;
  wyx_memory_layout layout;
};

bool fits(const _wyx_buffer_v2_t& b, const wyx_memory_layout& l) { return l.fits(b.mem.cpu_addr, b.mem.size); }

// Sizes and starts agree crosswise between a depth-32 buffer and an
// interleaved one, with equal element sizes and one quantised kind.
bool group_move_fits(const _wyx_buffer_v2_t& d32b, const wyx_memory_layout& d32, const _wyx_buffer_v2_t& flatb,
                     const wyx_memory_layout& flat) {
  if (!d32.is_d32() || flat.kind != WYX_LAYOUT_D_W_H) return false;
  const uint32_t kind = d32b.desc.quant_kind;
  if (kind != flatb.desc.quant_kind || !(is_8bit(kind) || is_16bit(kind))) return false;
  // Moving codes is only right when both sides read them the same way.
  if (is_8bit(kind) ? !same_params(d32b.desc, flatb.desc) : !same_block(d32b.desc, flatb.desc)) return false;
  if (d32.elem_size != flat.elem_size || d32.elem_size != kind_elem_size(kind)) return false;
  for (uint32_t axis = 0; axis < 3; ++axis)
    if (d32.size[axis] != flat.size[axis] || d32.start[axis] != flat.start[axis]) return false;
  return true;
}

bool has_padding(const wyx_buffer_desc& d, const wyx_memory_layout& l) {
  for (int r = 0; r < 3; ++r) {
    const wyx_buffer_dim& dim = d.dims[r];
    const bool in_bytes = l.is_d32() ? r == 1 : r == 0;
    const uint64_t valid = in_bytes ? static_cast<uint64_t>(dim.element_size) * dim.num_elements : dim.num_elements;
    if (dim.stride > valid) return true;
  }
  // Lanes of the depth-32 groups outside the valid depth are padding too:
  // the element operations never write them.
  if (l.is_d32() && (l.start[WYX_COORD_D] != 0 || l.size[WYX_COORD_D] % WYX_D32_LANES != 0)) return true;
  return false;
}

// The code a padded destination is filled with: its descriptor's offset
// negated and truncated, in the element's width.
uint32_t zero_point_of(const wyx_buffer_desc& d) {
  return static_cast<uint32_t>(truncate_code(-d.offset) & (is_16bit(d.quant_kind) ? 0xFFFF : 0xFF));
}

// Fills the first `bytes` bytes of the destination.
void fill_zero_point(_wyx_buffer_v2_t& dst, uint64_t bytes_to_fill) {
  const uint32_t zp = zero_point_of(dst.desc);
  auto* p = static_cast<uint8_t*>(dst.mem.cpu_addr);
  if (is_8bit(dst.desc.quant_kind)) {
    std::memset(p, static_cast<int>(zp), static_cast<size_t>(bytes_to_fill));
  } else if (is_16bit(dst.desc.quant_kind)) {
    // One element, then the filled part copied after itself until the
    // bytes are filled: a few long copies instead of one store per element.
    const auto v = static_cast<uint16_t>(zp);
    const size_t bytes = static_cast<size_t>(bytes_to_fill / 2) * 2;
    if (bytes == 0) return;
    std::memcpy(p, &v, 2);
    for (size_t filled = 2; filled < bytes; filled *= 2) std::memcpy(p + filled, p, std::min(filled, bytes - filled));
  }
}

bool same_geometry(const wyx_buffer_desc& a, const wyx_buffer_desc& b) {
  for (int r = 0; r < 3; ++r) {
    const wyx_buffer_dim& x = a.dims[r];
    const wyx_buffer_dim& y = b.dims[r];
    if (x.dim_type != y.dim_type || x.block_size != y.block_size || x.num_elements != y.num_elements ||
        x.padding != y.padding || x.stride != y.stride || x.element_size != y.element_size)
      return false;
  }
  return true;
}

// Group-move fast paths between depth-32 and interleaved buffers.
void prepare_group_move(const buffer_view& s, const buffer_view& d, bool to_d32, wyx_convert_job& job) {
  job = wyx_convert_job{};
  const wyx_memory_layout& d32 = to_d32 ? d.layout : s.layout;
  const uint32_t kind = s.buf->desc.quant_kind;
  job.code = is_8bit(kind) ? WYX_CONV_GROUPS8 : WYX_CONV_GROUPS16;
  job.config = job.code | static_cast<uint32_t>(s.layout.kind) << 4 | static_cast<uint32_t>(d.layout.kind) << 9;
  job.src = static_cast<const uint8_t*>(s.buf->mem.cpu_addr);
  job.dst = static_cast<uint8_t*>(d.buf->mem.cpu_addr);
  job.src_layout = s.layout;
  job.dst_layout = d.layout;
  job.to_d32 = to_d32;
  if (to_d32) job.groups = wyx_convert_groups_select(d32.elem_size);
  job.count[0] = d32.blocks;
  job.count[1] = d32.size[WYX_COORD_W];
  job.count[2] = d32.size[WYX_COORD_H];
  if (to_d32) {
    const derived_quant q = derive_quant(d.buf->desc);
    job.out_scale = q.scale;
    job.out_offset = q.offset;
    job.zero_point = static_cast<uint32_t>(truncate_code(-q.offset) ^ sign_mask(kind));
  }
}

// Chooses the element code for a pair of kinds; false when none exists.
bool choose_code(const wyx_buffer_desc& s, const wyx_buffer_desc& d, uint32_t& code) {
  for (const code_choice& c : kChoices) {
    if (c.src_kind != s.quant_kind || c.dst_kind != d.quant_kind) continue;
    const bool same = c.test == same_test::params ? same_params(s, d) : c.test == same_test::block ? same_block(s, d) : false;
    code = same ? c.same_code : c.code;
    WYX_LOG(nullptr, WYX_LOG_INFO, "%s", same ? c.same_message : c.message);
    return true;
  }
  return false;
}

// Loops whose rows follow each other without a gap on both sides become one
// longer row (offsets of plain layouts are linear in each coordinate), and a
// lone outer loop moves into the middle, so that short rows such as a pixel's
// three channels do not cost a call each. Loops of a single iteration go
// outermost first, so that a buffer of one pixel or one row is walked along
// its long dimension.
void merge_packed_loops(wyx_convert_job& job) {
  const wyx_memory_layout& sl = job.src_layout;
  const wyx_memory_layout& dl = job.dst_layout;
  if (sl.is_d32() || dl.is_d32()) return;
  for (int pass = 0; pass < 2; ++pass)
    for (int loop = 0; loop < 2; ++loop)
      if (job.count[loop] == 1 && job.count[loop + 1] != 1) {
        std::swap(job.coord[loop], job.coord[loop + 1]);
        std::swap(job.count[loop], job.count[loop + 1]);
      }
  auto follows = [&](int loop) {
    const uint64_t n = job.count[0];
    const uint32_t inner = job.coord[0];
    const uint32_t axis = job.coord[loop];
    return sl.step[axis] == n * sl.step[inner] && dl.step[axis] == n * dl.step[inner] &&
           n * job.count[loop] <= UINT32_MAX;
  };
  for (int loop = 1; loop < 3; ++loop) {
    if (loop == 2 && job.count[1] != 1) break;
    if (!follows(loop)) break;
    job.count[0] *= job.count[loop];
    job.count[loop] = 1;
  }
  if (job.count[1] == 1 && job.count[2] != 1) {
    std::swap(job.coord[1], job.coord[2]);
    std::swap(job.count[1], job.count[2]);
  }
}

// Whether two sets of row arguments settle alike: their values bit for bit.
bool settle_alike(const wyx_convert_row_args& a, const wyx_convert_row_args& b) {
  const float x[] = {a.in_scale, a.in_offset, a.out_scale, a.out_offset, a.out_min, a.out_max};
  const float y[] = {b.in_scale, b.in_offset, b.out_scale, b.out_offset, b.out_min, b.out_max};
  return std::memcmp(x, y, sizeof x) == 0 && a.in_mask == b.in_mask && a.out_mask == b.out_mask;
}

void prepare_elements(const buffer_view& s, const buffer_view& d, uint32_t code, wyx_convert_job& job) {
  // A job prepared again for the same code and quantisation (other buffers
  // of the same ranges) keeps what its rows settled.
  const uint32_t previous_code = job.code;
  const wyx_convert_row_args previous = job.args;
  job = wyx_convert_job{};
  job.code = code;
  job.config = code | static_cast<uint32_t>(s.layout.kind) << 4 | static_cast<uint32_t>(d.layout.kind) << 9;
  job.src = static_cast<const uint8_t*>(s.buf->mem.cpu_addr);
  job.dst = static_cast<uint8_t*>(d.buf->mem.cpu_addr);
  job.src_layout = s.layout;
  job.dst_layout = d.layout;
  const wyx_buffer_desc& sd = s.buf->desc;
  const wyx_buffer_desc& dd = d.buf->desc;
  if (sd.quant_kind != WYX_QUANT_FLOAT) {
    const derived_quant q = derive_quant(sd);
    job.in_scale = q.scale;
    job.in_offset = q.offset;
  }
  if (dd.quant_kind != WYX_QUANT_FLOAT) {
    const derived_quant q = derive_quant(dd);
    job.out_scale = q.scale;
    job.out_offset = q.offset;
    job.out_min = dd.min;
    job.out_max = dd.max;
  }
  // The destination's records give the loops; depth-32 walks depth, width, height.
  if (d.layout.is_d32()) {
    job.coord[0] = WYX_COORD_D;
    job.coord[1] = WYX_COORD_W;
    job.coord[2] = WYX_COORD_H;
  } else {
    for (int r = 0; r < 3; ++r) job.coord[r] = d.layout.ids[r];
  }
  for (int r = 0; r < 3; ++r) job.count[r] = d.layout.size[job.coord[r]];
  merge_packed_loops(job);
  const wyx_memory_layout& sl = s.layout;
  const wyx_memory_layout& dl = d.layout;
  // Only depths too short for the kernel's sixteen-element blocks gain.
  constexpr uint64_t kShortDepth = 16;
  const bool into = dl.is_d32() && !sl.is_d32();
  const bool out_of = sl.is_d32() && !dl.is_d32();
  const wyx_memory_layout& d32 = into ? dl : sl;
  const wyx_memory_layout& flat = into ? sl : dl;
  const uint64_t depth = dl.size[WYX_COORD_D];
  job.staged = (into || out_of) && job.coord[0] == WYX_COORD_D && depth < kShortDepth &&
               flat.step[WYX_COORD_D] == flat.elem_size && flat.step[WYX_COORD_W] == depth * flat.elem_size &&
               d32.start[WYX_COORD_D] + depth <= WYX_D32_LANES;
  // A destination of nothing but the pixels' groups, each written whole by
  // the staged moves, needs no fill beforehand.
  job.whole_groups = job.staged && into && dl.blocks == 1 && dl.start[WYX_COORD_W] == 0 && dl.start[WYX_COORD_H] == 0 &&
                     dl.row_bytes == static_cast<uint64_t>(dl.size[WYX_COORD_W]) * WYX_D32_LANES * dl.elem_size &&
                     dl.total_bytes == static_cast<uint64_t>(dl.size[WYX_COORD_H]) * dl.plane_bytes &&
                     dl.total_bytes == d.buf->mem.size && dl.elem_size <= 2;
  if (job.whole_groups) job.zero_point = zero_point_of(dd);
  job.row = wyx_convert_row_select(code);
  if (job.staged && into) job.groups = wyx_convert_groups_select(dl.elem_size);
  // Plain layouts whose rows are strided in the source and packed along
  // another loop there are turned in tiles; the third loop joins the tile
  // loop where it follows on both sides, so that tiles span it.
  if (!sl.is_d32() && !dl.is_d32() && sl.step[job.coord[0]] != sl.elem_size && job.count[0] > 1) {
    for (uint32_t loop = 1; loop < 3; ++loop)
      if (job.coord[loop] == sl.ids[0] && sl.step[sl.ids[0]] == sl.elem_size && job.count[loop] > 1) job.tile_loop = loop;
    if (job.tile_loop != 0) job.tile = wyx_convert_tile_select(sl.elem_size);
  }
  if (job.tile != nullptr) {
    const uint32_t b = job.tile_loop, c = 3 - b;
    const uint64_t n = job.count[b];
    if (sl.step[job.coord[c]] == n * sl.step[job.coord[b]] && dl.step[job.coord[c]] == n * dl.step[job.coord[b]] &&
        n * job.count[c] <= UINT32_MAX) {
      job.count[b] *= job.count[c];
      job.count[c] = 1;
    }
    job.turn_only = (code == WYX_CONV_COPY8 || code == WYX_CONV_COPY16) && sd.quant_kind == dd.quant_kind;
    job.turn_maps = code == WYX_CONV_TF8_TO_TF8 || code == WYX_CONV_TF8_TO_STF8;
  }
  job.args = wyx_convert_row_args{};
  job.args.in_scale = job.in_scale;
  job.args.in_offset = job.in_offset;
  job.args.out_scale = job.out_scale;
  job.args.out_offset = job.out_offset;
  job.args.out_min = job.out_min;
  job.args.out_max = job.out_max;
  job.args.in_mask = sign_mask(sd.quant_kind);
  job.args.out_mask = sign_mask(dd.quant_kind);
  if (previous_code == code && settle_alike(previous, job.args))
    job.args = previous;
  else
    wyx_convert_row_settle(code, job.args);
}

bool any_count_reaches(const uint32_t count[3], uint32_t n) {
  return count[0] >= n || count[1] >= n || count[2] >= n;
}

// What preparing a conversion does to the destination besides the job.
enum prepare_effect : uint8_t {
  effect_none,
  effect_whole_copy,  // the source copied whole
  effect_fill,        // the destination filled with its zero point
};

// The bytes of a buffer that its layout addresses: every element, every
// padding byte between them and the full lanes of depth-32 groups, but not
// whatever room the buffer has beyond them (a block a layer reads past the
// elements, or a size the description does not address), so that the copy
// and the fill grow with the description's stored records alone.
uint64_t addressed_bytes(const _wyx_buffer_v2_t& b, const wyx_memory_layout& l) {
  return std::min<uint64_t>(b.mem.size, std::max(l.span, l.total_bytes));
}

void redo(prepare_effect effect, uint64_t bytes, const _wyx_buffer_v2_t& src, _wyx_buffer_v2_t& dst) {
  if (effect == effect_whole_copy) std::memcpy(dst.mem.cpu_addr, src.mem.cpu_addr, static_cast<size_t>(bytes));
  if (effect == effect_fill) fill_zero_point(dst, bytes);
}

// How a prepared job runs: not at all when the buffers hold no element, as
// the loops would still walk the other dimensions, however long, for none;
// on the calling thread when small; else shared among the workers.
wyx_convert_next run_of(const wyx_memory_layout& l, bool small) {
  if (l.elements() == 0) return wyx_convert_next::nothing;
  return small ? wyx_convert_next::inline_run : wyx_convert_next::worker_run;
}

uint32_t prepare(const _wyx_buffer_v2_t& src_buf, _wyx_buffer_v2_t& dst_buf, uint32_t workers, wyx_convert_job& job,
                 wyx_convert_next& next, prepare_effect& effect, uint64_t& effect_bytes) {
  next = wyx_convert_next::nothing;
  effect = effect_none;
  const _wyx_buffer_v2_t* src = &src_buf;
  _wyx_buffer_v2_t* dst = &dst_buf;
  buffer_view s{src, {}};
  buffer_view d{dst, {}};
  get_memory_layout(src->desc, s.layout);
  get_memory_layout(dst->desc, d.layout);
  if (!s.layout.valid() || !d.layout.valid()) return WYX_CONVERT_UNSUPPORTED;
  if (!fits(*src, s.layout) || !fits(*dst, d.layout)) {
    WYX_LOGE(nullptr, "Conversion: buffer of %u bytes too small for its layout", !fits(*src, s.layout) ? src->mem.size : dst->mem.size);
    return WYX_CONVERT_UNSUPPORTED;
  }

  const bool from_d32 = group_move_fits(*src, s.layout, *dst, d.layout);
  const bool to_d32 = !from_d32 && group_move_fits(*dst, d.layout, *src, s.layout);
  if (from_d32 || to_d32) {
    WYX_LOG(nullptr, WYX_LOG_INFO, from_d32 ? "Conversion: copy fastpath from D32" : "Conversion: copy fastpath to D32");
    prepare_group_move(s, d, to_d32, job);
    const uint64_t bytes = from_d32 ? s.layout.total_bytes : d.layout.total_bytes;
    next = run_of(s.layout, bytes < kInlineGroupBytes || !any_count_reaches(job.count, workers));
    return WYX_CONVERT_OK;
  }

  if (src->desc.quant_kind == dst->desc.quant_kind && same_geometry(src->desc, dst->desc) &&
      same_params(src->desc, dst->desc) && src->mem.size == dst->mem.size) {
    effect = effect_whole_copy;
    effect_bytes = addressed_bytes(*src, s.layout);
    redo(effect, effect_bytes, *src, *dst);
    return WYX_CONVERT_OK;
  }

  uint32_t code = 0;
  if (!choose_code(src->desc, dst->desc, code)) {
    WYX_LOGE(nullptr, "Conversion does not exist quant type %d->%d", static_cast<int>(src->desc.quant_kind),
             static_cast<int>(dst->desc.quant_kind));
    return WYX_CONVERT_UNSUPPORTED;
  }
  if (s.layout.elements() != d.layout.elements()) {
    WYX_LOGE(nullptr, "Element Sizes Don't Match");
    WYX_LOGE(nullptr, "NumElemInput: %d NumElemOutput: %d", static_cast<int>(s.layout.elements()),
             static_cast<int>(d.layout.elements()));
    return WYX_CONVERT_UNSUPPORTED;
  }
  for (uint32_t axis = 0; axis < 3; ++axis) {
    if (s.layout.size[axis] != d.layout.size[axis]) {
      WYX_LOGE(nullptr, "Dimension Sizes Don't Match: %u x %u x %u -> %u x %u x %u", s.layout.size[0], s.layout.size[1],
               s.layout.size[2], d.layout.size[0], d.layout.size[1], d.layout.size[2]);
      return WYX_CONVERT_UNSUPPORTED;
    }
  }
  if (s.layout.elem_size != kind_elem_size(src->desc.quant_kind) ||
      d.layout.elem_size != kind_elem_size(dst->desc.quant_kind)) {
    WYX_LOGE(nullptr, "Conversion: element sizes %u->%u do not fit quant type %d->%d", s.layout.elem_size,
             d.layout.elem_size, static_cast<int>(src->desc.quant_kind), static_cast<int>(dst->desc.quant_kind));
    return WYX_CONVERT_UNSUPPORTED;
  }
  if (!pair_supported(code, s.layout.kind, d.layout.kind)) {
    WYX_LOGE(nullptr, "MISSING THIS CONVERT CONFIG");
    return WYX_CONVERT_UNSUPPORTED;
  }
  prepare_elements(s, d, code, job);
  if (has_padding(dst->desc, d.layout) && !job.whole_groups) {
    effect = effect_fill;
    effect_bytes = addressed_bytes(*dst, d.layout);
    redo(effect, effect_bytes, *src, *dst);
  }
  const bool small = (s.layout.total_bytes < kInlineBytes && d.layout.total_bytes < kInlineBytes) ||
                     !any_count_reaches(d.layout.size, workers);
  next = run_of(d.layout, small);
  return WYX_CONVERT_OK;
}

}  // namespace

uint32_t wyx_convert_prepare(const _wyx_buffer_v2_t& src, _wyx_buffer_v2_t& dst, uint32_t workers,
                             wyx_convert_job& job, wyx_convert_next& next) {
  prepare_effect effect = effect_none;
  uint64_t effect_bytes = 0;
  return prepare(src, dst, workers, job, next, effect, effect_bytes);
}

uint32_t wyx_convert_prepare_plan(const _wyx_buffer_v2_t& src, _wyx_buffer_v2_t& dst, uint32_t workers,
                                  wyx_convert_plan& plan, wyx_convert_next& next) {
  if (plan.valid && plan.workers == workers && std::memcmp(&plan.src, &src, sizeof src) == 0 &&
      std::memcmp(&plan.dst, &dst, sizeof dst) == 0) {
    redo(static_cast<prepare_effect>(plan.effect), plan.effect_bytes, src, dst);
    next = plan.next;
    return WYX_CONVERT_OK;
  }
  prepare_effect effect = effect_none;
  uint64_t effect_bytes = 0;
  const uint32_t status = prepare(src, dst, workers, plan.job, next, effect, effect_bytes);
  plan.valid = status == WYX_CONVERT_OK;
  if (plan.valid) {
    std::memcpy(&plan.src, &src, sizeof src);
    std::memcpy(&plan.dst, &dst, sizeof dst);
    plan.workers = workers;
    plan.next = next;
    plan.effect = effect;
    plan.effect_bytes = effect_bytes;
  }
  return status;
}

void wyx_convert_run_share(const wyx_convert_job& job, uint32_t index, uint32_t count) {
  run_share(job, split(job, index, count));
}

void wyx_convert_copy_to_d32(const wyx_convert_job& job, uint32_t group, uint32_t w, uint32_t h) {
  if (!job.to_d32 || job.row != nullptr) return;
  const loop_share s{{{group, group + 1}, {w, w + 1}, {h, h + 1}}};
  move_groups(job, s);
}
