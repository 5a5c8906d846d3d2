#ifndef WYX_TESTS_DMA_COMPILE_VIEW_H
#define WYX_TESTS_DMA_COMPILE_VIEW_H

// The transfer checks' view of a finished compile: the blob and the buffers
// from the compiler's result records, and per emitted layer (in the order
// code generation added them) the kernel's images and the planned places
// of the tensors it writes and reads.

#include "compiler/ozm_nn_compiler_base.h"
#include "support/dma_check_report.h"
#include "support/dma_network.h"

namespace wyx_test {

class dma_compile_view {
public:
    // The compiler must still hold the results of its last compile.
    static bool build(ozm_nn_compiler_base& compiler, dma_network& network, std::string& failure);
    // Builds the view and runs every check on it.
    static dma_check_report check(ozm_nn_compiler_base& compiler);
};

}  // namespace wyx_test

#endif
