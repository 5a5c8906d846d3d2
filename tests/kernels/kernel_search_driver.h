#pragma once

#include <cstdint>

#include "kernels/npu_kernel.h"
#include "kernels/npu_mem_model.h"
#include "targets/npu_perf_compare.h"

// Drives one candidate kernel through the selection as the performance
// model does: every set of the parameter space is set pair by pair, tried
// with initialize(false) and, when viable, scored; the best score wins and
// the earlier of equal scores is kept. The winner is then set again and
// initialized(false), as the target does before memory planning.
//
// Header-only so that the benchmark of the search runs the same loop.
namespace kernel_test {

struct search_result {
  int best = -1;            // index into the parameter space; -1 when none viable
  uint32_t viable = 0;      // sets whose initialize(false) returned 0
  uint32_t candidates = 0;  // sets offered
  npu_perf_data perf{};     // score of the winner
  int final_status = -1;    // initialize(false) of the winner set again
};

inline void apply(npu_kernel& kernel, const npu_param_value_set& set) {
  for (const npu_param_value& p : set) {
    kernel.set_param(p.key, p.value);
  }
}

inline search_result run_search(npu_kernel& kernel, npu_mem_model& mem_model) {
  search_result r;
  const npu_param_space& space = kernel.get_param_space();
  r.candidates = static_cast<uint32_t>(space.size());
  for (uint32_t i = 0; i < space.size(); ++i) {
    apply(kernel, space[i]);
    if (kernel.initialize(false) != 0) {
      continue;
    }
    ++r.viable;
    const npu_perf_data& perf = kernel.get_perf(mem_model);
    if (r.best < 0 || compare_perf(perf, r.perf) < 0) {
      r.best = static_cast<int>(i);
      r.perf = perf;
    }
  }
  if (r.best >= 0) {
    apply(kernel, space[static_cast<uint32_t>(r.best)]);
    r.final_status = kernel.initialize(false);
  }
  return r;
}

}  // namespace kernel_test
