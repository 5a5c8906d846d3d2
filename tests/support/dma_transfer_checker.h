#ifndef WYX_TESTS_DMA_TRANSFER_CHECKER_H
#define WYX_TESTS_DMA_TRANSFER_CHECKER_H

// The checks over every DMA transfer of a compiled network:
// - each lies wholly inside the buffer its start address names;
// - its TCM side (TCM, client start, buffers and blocks) fits that TCM;
// - a block of more than one row advances by a non-zero row increment, a
//   repeated block by a non-zero dimension increment;
// - a layer's writes cover its output's planned range and nothing outside;
// - a layer's reads cover the part of its inputs it needs;
// - a feature-map read stays inside the tensor it reads;
// - an element-wise layer's streams pair one coordinate of its inputs and
//   its output at every position (dma_element_order.h);
// - the command-processor program configures each image where it lies.
// Transfers the decoder cannot describe are listed, not passed.

#include "support/dma_check_report.h"
#include "support/dma_network.h"

namespace wyx_test {

class dma_transfer_checker {
public:
    static dma_check_report check(const dma_network& network);
};

}  // namespace wyx_test

#endif
