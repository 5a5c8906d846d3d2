#pragma once

#include <cstdint>

// Score of the current tiling candidate. The performance model prefers the
// lower rank, then the higher preference, then the lower cycles.
struct npu_perf_data {
  uint32_t preference = 0;
  uint32_t cycles = 0;
  uint32_t rank = 0;
};
