#include "targets/npu_perf_compare.h"

#include <cstdint>

int compare_perf(const npu_perf_data& a, const npu_perf_data& b) {
  if (a.rank != b.rank) {
    return static_cast<int32_t>(a.rank - b.rank);
  }
  if (a.preference != b.preference) {
    return static_cast<int32_t>(b.preference - a.preference);
  }
  return static_cast<int32_t>(a.cycles - b.cycles);
}
