#ifndef WYX_TESTS_DMA_ELEMENT_ORDER_H
#define WYX_TESTS_DMA_ELEMENT_ORDER_H

// The element-order rule of the transfer checks. An element-wise layer
// (add, subtract, multiply) reads each input as one flat stream and pairs
// the streams element by element: the k-th element its read moves of one
// input meets the k-th of the other, and the result is the k-th element
// its write stores. That computes the layer only where the k-th elements
// of all three streams stand for one coordinate (batch, y, x, depth) of
// their tensors, which holds when the layouts memory planning gave the
// tensors keep their elements in one order. The rule takes the streams
// from the decoded transfers, finds every element's coordinate through the
// stored layout of the tensor its stream runs in, and reports a stream
// whose elements meet other coordinates than the output's.

#include <cstdint>
#include <string>
#include <vector>

#include "kernels/npu_kernel_enums.h"
#include "support/dma_byte_set.h"
#include "support/dma_check_report.h"
#include "support/dma_network.h"
#include "support/dma_transfer.h"

namespace wyx_test {

class dma_element_order {
public:
    // A described transfer of the layer: its item and the buffer its start
    // address names.
    struct channel {
        uint32_t item = 0;
        const dma_transfer* transfer = nullptr;
        std::string buffer;
    };

    // The kernels' operations the rule applies to: add, subtract, multiply.
    static bool applies_to(npu_op_type op) {
        return op == NPU_OP_ELEMENTWISE_ADD || op == NPU_OP_ELEMENTWISE_SUB || op == NPU_OP_ELEMENTWISE_MUL;
    }

    // The streams a transfer moves, one per row of its tiles (the add and
    // subtract kernel's one read carries its two inputs as the two rows of
    // every tile): runs of bytes, as offsets from its start address, in the
    // order the channel moves them, tiles in the order of its slide
    // directions. False, with the reason, for a transfer that pads or whose
    // slide directions name no order of its three dimensions.
    static bool streams(const dma_transfer& t, std::vector<std::vector<dma_byte_set::run>>& out, std::string& why);

    // The rule over one element-wise layer's transfers; findings go to the
    // report.
    static void check(const dma_layer_plan& plan, const std::vector<channel>& channels, dma_check_report& report);
};

}  // namespace wyx_test

#endif
