#ifndef WYX_TESTS_DMA_KERNEL_VIEW_H
#define WYX_TESTS_DMA_KERNEL_VIEW_H

// The transfer checks for one kernel built on its own, as a target and
// memory planning would drive it: its data items one behind the other in
// one buffer, each as large as its layout, the layer written into a blob
// by the assembler. For the kernels no network of the tests reaches, and
// for a layer whose transfers a test wants to see by themselves.

#include <cstdint>
#include <string>

#include "kernels/npu_data_layout_descriptor.h"
#include "kernels/npu_kernel.h"
#include "support/dma_check_report.h"
#include "support/dma_network.h"

namespace wyx_test {

class dma_kernel_view {
public:
    // The buffer the items share.
    static const char* const kBuffer;

    // Places every configured item of a kernel that has been searched
    // (initialize(false) on its chosen parameters), builds it for code
    // generation and checks its transfers. `channels`: the output's
    // allocated channels, as memory planning hands them over (0: the
    // kernel's own).
    static dma_check_report check(npu_kernel& kernel, uint32_t version, uint32_t channels = 0);

    // A tensor stored in a kernel layout at `offset` of `buffer`.
    static dma_tensor_place place_of(const npu_data_layout_descriptor& layout, uint32_t element_size,
                                     const std::string& buffer, uint64_t offset);
    // The columns and rows of its input the layer needs.
    static void needs(const npu_kernel& kernel, dma_layer_plan& plan);
};

}  // namespace wyx_test

#endif
