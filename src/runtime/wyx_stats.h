#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

struct wyx_network_context;

// Statistics flags.
constexpr uint32_t WYX_STATS_OVERALL = 1u << 0;
constexpr uint32_t WYX_STATS_LAYERS = 1u << 1;
constexpr uint32_t WYX_STATS_EXTRA = 1u << 24;

// The most layers an execute asks per-layer statistics for. It bounds the
// raw statistics buffer of one batch at (WYX_MAX_STATS_LAYERS + 1) x 16
// bytes (1 MiB) and the parsed area at four times that; a network with
// more layers gets its overall time only.
constexpr uint32_t WYX_MAX_STATS_LAYERS = 65535;

// One parsed interval in microseconds.
struct wyx_stats_entry {
  uint64_t start_us;
  uint64_t stop_us;
};

extern "C" {

WYX_EXPORT uint32_t wyx_parse_stats(uint32_t flags, const uint8_t* raw, uint32_t raw_size, uint32_t unused,
                                    wyx_stats_entry* parsed, const wyx_network_context* ctx);
WYX_EXPORT uint32_t wyx_transfer_stats(const wyx_stats_entry* parsed, uint32_t num_layers, wyx_stats_entry* out,
                                       uint32_t out_count, const uint32_t* layer_map, uint32_t flags);
// The raw buffer size for these flags; a size beyond 32 bits (no execute
// asks for one) gives 0xFFFFFFFF.
WYX_EXPORT uint32_t wyx_get_raw_stats_buf_size(uint32_t num_layers, uint32_t flags);
WYX_EXPORT void wyx_sum_stats(const wyx_stats_entry* parsed, wyx_stats_entry* accumulated, uint32_t num_layers,
                              uint32_t flags);

}  // extern "C"

// The same size in 64 bits.
uint64_t wyx_raw_stats_size(uint32_t num_layers, uint32_t flags);

// Entries the parse of a raw buffer of `raw_size` bytes may write: the
// whole run, one per layer the buffer can report, and the extra record.
uint64_t wyx_parsed_stats_entries(uint64_t raw_size);
