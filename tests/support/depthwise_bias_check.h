#ifndef WYX_TESTS_DEPTHWISE_BIAS_CHECK_H
#define WYX_TESTS_DEPTHWISE_BIAS_CHECK_H

// The biases a compiled network hands its depthwise layers, read back from
// the network data against the layers' own biases. Outside the 16-lane
// mode the kernel adds its biases in lanes whose sum the activation shifts
// back by log2 of the lane count, so the word of channel c must be the
// caller's bias of channel c (its code times its scale) in steps of the
// accumulator (input scale times weight scale), times that lane count; in
// the 16-lane mode times 1. A word that wrapped past 32 bits on the way is
// off by a multiple of 2^32 and found.

#include <vector>

#include "compiler/ozm_nn_compiler_base.h"
#include "support/dma_check_report.h"

namespace wyx_test {

// The compiler must still hold the results of its last compile. One
// finding per layer, for its first channel that does not hold; `layers`
// counts the depthwise layers read.
std::vector<dma_finding> check_depthwise_biases(ozm_nn_compiler_base& compiler, uint32_t& layers);

}  // namespace wyx_test

#endif
