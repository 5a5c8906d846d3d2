#pragma once

#include "graph/ozm_nn_export.h"
#include "kernels/npu_perf_data.h"

// Negative when a is the better score: the lower rank, then the higher
// preference, then the lower cycles, each a signed 32-bit difference.
OZM_NN_EXPORT int compare_perf(const npu_perf_data& a, const npu_perf_data& b);
