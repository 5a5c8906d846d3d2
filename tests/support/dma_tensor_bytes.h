#ifndef WYX_TESTS_DMA_TENSOR_BYTES_H
#define WYX_TESTS_DMA_TENSOR_BYTES_H

// The bytes a planned tensor occupies in its buffer, from its stored layout:
// position (p0, p1, ...) of entries with extents e0, e1, ... is element
// p0 + e0*p1 + e0*e1*p2 + ... from the tensor's offset.

#include <cstdint>
#include <string>

#include "support/dma_byte_set.h"
#include "support/dma_network.h"

namespace wyx_test {

class dma_tensor_bytes {
public:
    // Every position the tensor owns, padding included, and for a tensor
    // with rows of its own the slack its storage holds behind them: what
    // its producer may write.
    static dma_byte_set allocated(const dma_tensor_place& p);
    // The valid elements of the columns and rows a consumer needs: what it
    // must read.
    static dma_byte_set valid(const dma_tensor_place& p, const dma_axis_need& columns = {},
                              const dma_axis_need& rows = {});
    // The stored position of a byte offset of the buffer, as "y 3, x 10,
    // depth 1, depth 5" (entries outermost first).
    static std::string position(const dma_tensor_place& p, uint64_t at);
};

}  // namespace wyx_test

#endif
