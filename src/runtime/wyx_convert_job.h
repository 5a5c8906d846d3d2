#pragma once

#include <cstdint>

#include "platform/wyx_buffer_desc.h"
#include "runtime/wyx_convert_row.h"
#include "runtime/wyx_convert_tile.h"
#include "runtime/wyx_memory_layout.h"

// One buffer conversion, written before any worker starts and only read
// while they run.
struct wyx_convert_job {
  uint32_t config = 0;    // code | source layout << 4 | destination layout << 9
  uint32_t count[3] = {};  // inner, middle and outer loop counts
  const uint8_t* src = nullptr;
  uint8_t* dst = nullptr;
  wyx_memory_layout src_layout;
  wyx_memory_layout dst_layout;
  float in_scale = 0.0f, in_offset = 0.0f;
  float out_scale = 0.0f, out_offset = 0.0f, out_min = 0.0f, out_max = 0.0f;
  uint32_t zero_point = 0;  // fill of unused depth-32 lanes, in the destination's code

  // How the loops walk both buffers, fixed before the workers start.
  uint32_t code = 0;
  uint32_t coord[3] = {};  // coordinate of the inner, middle, outer loop
  wyx_convert_row_fn row = nullptr;
  wyx_convert_groups_fn groups = nullptr;  // staged into depth-32: the group writer
  wyx_convert_tile_fn tile = nullptr;      // turned: the tile turner
  uint32_t tile_loop = 0;                  // turned: the loop along the source's rows
  bool turn_only = false;                  // turned: a copy without a change of code
  bool turn_maps = false;                  // turned: 8-bit codes the turner maps (args.requant8)
  wyx_convert_row_args args;
  bool to_d32 = false;     // group moves: direction
  bool staged = false;     // into depth-32 from packed pixels of at most one group
  bool whole_groups = false;  // staged into depth-32, which is nothing but the
                              // pixels' groups: each group is written whole, its
                              // other lanes with zero_point, and nothing is filled first
};

// What a prepared conversion still needs.
enum class wyx_convert_next : uint8_t {
  nothing,     // done (a whole copy) or refused
  inline_run,  // small: the calling thread converts it
  worker_run,  // large enough to share among the workers
};

// Checks src and dst against each other and against their memory, chooses
// the element code or group move and fills the job. Whole copies and the
// zero-point fill of a padded destination happen here. Returns the module's
// status (0 or 4; 4 leaves the destination untouched).
uint32_t wyx_convert_prepare(const _wyx_buffer_v2_t& src, _wyx_buffer_v2_t& dst, uint32_t workers, wyx_convert_job& job,
                             wyx_convert_next& next);

// A prepared conversion with the two buffer records it was prepared for.
// An execute converts the same inputs and outputs every inference: when
// both records are the same again, byte for byte, the job stands and only
// what preparing does to the destination (a whole copy, the zero-point
// fill of its padding) is done again.
struct wyx_convert_plan {
  wyx_convert_job job;
  _wyx_buffer_v2_t src{};
  _wyx_buffer_v2_t dst{};
  uint32_t workers = 0;
  wyx_convert_next next = wyx_convert_next::nothing;
  uint8_t effect = 0;  // what preparing did to the destination
  uint64_t effect_bytes = 0;  // and over how many bytes
  bool valid = false;  // false: prepare afresh
};

// wyx_convert_prepare through a plan: reused when made for the same two
// records and worker count, else prepared afresh (and kept when accepted).
uint32_t wyx_convert_prepare_plan(const _wyx_buffer_v2_t& src, _wyx_buffer_v2_t& dst, uint32_t workers,
                                  wyx_convert_plan& plan, wyx_convert_next& next);

// Runs share `index` of `count` of a prepared job; shares are disjoint.
void wyx_convert_run_share(const wyx_convert_job& job, uint32_t index, uint32_t count);

// Moves one depth group of pixel (w, h) of a prepared group move into depth-32.
void wyx_convert_copy_to_d32(const wyx_convert_job& job, uint32_t group, uint32_t w, uint32_t h);
