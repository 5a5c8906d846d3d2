#include "runtime/wyx_stats.h"

#include <cstring>

#include "runtime/wyx_checked.h"
#include "runtime/wyx_log.h"

namespace {

constexpr uint32_t kExtraSize = 12;

uint64_t ticks_to_us(uint32_t ticks) { return static_cast<uint64_t>(ticks) * 100 / 1920; }

uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" {

uint32_t wyx_parse_stats(uint32_t flags, const uint8_t* raw, uint32_t raw_size, uint32_t /*unused*/,
                         wyx_stats_entry* parsed, const wyx_network_context* ctx) {
  if (raw == nullptr || parsed == nullptr) return 1;
  uint64_t extra_at = 0;
  uint32_t next_entry = 0;
  if ((flags & (WYX_STATS_OVERALL | WYX_STATS_LAYERS)) != 0 && raw_size >= 8) {
    const uint64_t overall = ticks_to_us(rd32(raw));
    const uint32_t layers = rd32(raw + 4);
    if (flags & WYX_STATS_LAYERS) {
      if (!wyx_checked::fits(layers, 4, 8, raw_size)) return 1;
      parsed[0] = wyx_stats_entry{0, overall};
      WYX_LOG(ctx, WYX_LOG_STATS, "Stats: [execute network] - firmware time: start: %lu stop: %lu overall: [%lu] us",
              0ul, static_cast<unsigned long>(overall), static_cast<unsigned long>(overall));
      uint64_t running = 0;
      for (uint32_t i = 0; i < layers; ++i) {
        const uint64_t duration = ticks_to_us(rd32(raw + 8 + 4 * static_cast<uint64_t>(i)));
        parsed[i + 1] = wyx_stats_entry{running, running + duration};
        WYX_LOG(ctx, WYX_LOG_STEP,
                "Stats: [execute network] - firmware time: layer[%d]: start: %lu stop: %lu overall: [%lu] us",
                static_cast<int>(i), static_cast<unsigned long>(running), static_cast<unsigned long>(running + duration),
                static_cast<unsigned long>(duration));
        running += duration;
      }
      extra_at = 8 + 4 * static_cast<uint64_t>(layers);
      next_entry = layers + 1;
    } else {
      parsed[0] = wyx_stats_entry{0, overall};
      WYX_LOG(ctx, WYX_LOG_STATS, "Stats: [execute network] - firmware time: [%lu] us",
              static_cast<unsigned long>(overall));
      extra_at = 8;
      next_entry = 1;
    }
  } else if ((flags & (WYX_STATS_OVERALL | WYX_STATS_LAYERS)) != 0) {
    return 1;
  }
  if (flags & WYX_STATS_EXTRA) {
    if (!wyx_checked::in_bounds(extra_at, kExtraSize, raw_size)) return 1;
    std::memset(&parsed[next_entry], 0, sizeof(wyx_stats_entry));
    std::memcpy(&parsed[next_entry], raw + extra_at, kExtraSize);
  }
  return 0;
}

uint32_t wyx_transfer_stats(const wyx_stats_entry* parsed, uint32_t num_layers, wyx_stats_entry* out,
                            uint32_t out_count, const uint32_t* layer_map, uint32_t flags) {
  if (parsed == nullptr || out == nullptr || out_count == 0) return 1;
  out[0] = parsed[0];
  if (out_count >= 2 && (flags & WYX_STATS_LAYERS) && num_layers > 0) {
    if (layer_map == nullptr) return 1;
    for (uint32_t i = 0; i < num_layers; ++i) {
      const uint64_t index = static_cast<uint64_t>(layer_map[i]) + 1;
      if (index >= out_count) return 1;
      out[index] = parsed[i + 1];
    }
  }
  return 0;
}

uint32_t wyx_get_raw_stats_buf_size(uint32_t num_layers, uint32_t flags) {
  const uint64_t size = wyx_raw_stats_size(num_layers, flags);
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

void wyx_sum_stats(const wyx_stats_entry* parsed, wyx_stats_entry* acc, uint32_t num_layers, uint32_t flags) {
  if (parsed == nullptr || acc == nullptr) return;
  acc[0].start_us = 0;
  acc[0].stop_us += parsed[0].stop_us - parsed[0].start_us;
  uint32_t next = 1;
  if (flags & WYX_STATS_LAYERS) {
    uint64_t running = 0;
    for (uint32_t i = 1; i <= num_layers; ++i) {
      const uint64_t duration = (acc[i].stop_us - acc[i].start_us) + (parsed[i].stop_us - parsed[i].start_us);
      acc[i] = wyx_stats_entry{running, running + duration};
      running += duration;
    }
    next = num_layers + 1;
  }
  if (flags & WYX_STATS_EXTRA) {
    uint32_t a[3], p[3];
    std::memcpy(a, &acc[next], sizeof(a));
    std::memcpy(p, &parsed[next], sizeof(p));
    for (int k = 0; k < 3; ++k) a[k] += p[k];
    std::memcpy(&acc[next], a, sizeof(a));
  }
}

}  // extern "C"

uint64_t wyx_raw_stats_size(uint32_t num_layers, uint32_t flags) {
  const uint64_t entries = (flags & WYX_STATS_LAYERS) ? uint64_t{num_layers} + 1 : (flags & WYX_STATS_OVERALL);
  return entries * sizeof(wyx_stats_entry) + ((flags & WYX_STATS_EXTRA) ? kExtraSize : 0);
}

uint64_t wyx_parsed_stats_entries(uint64_t raw_size) { return raw_size < 8 ? 2 : 2 + (raw_size - 8) / 4; }
