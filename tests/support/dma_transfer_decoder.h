#ifndef WYX_TESTS_DMA_TRANSFER_DECODER_H
#define WYX_TESTS_DMA_TRANSFER_DECODER_H

// Turns a register image into the transfer it describes (dma_transfer.h
// gives the meaning of the fields), and a transfer into the bytes it
// touches in memory and the bytes one of its TCM buffers holds.

#include <cstdint>
#include <vector>

#include "support/dma_byte_set.h"
#include "support/dma_register_image.h"
#include "support/dma_transfer.h"

namespace wyx_test {

class dma_transfer_decoder {
public:
    // More runs than this are not enumerated: the transfer is reported as
    // one the decoder cannot describe.
    static constexpr uint64_t kMaxRuns = uint64_t{1} << 26;

    static dma_transfer decode(const dma_register_image& image);
    // The bytes the transfer touches, as offsets from its start address;
    // empty for an undescribable transfer.
    static dma_byte_set footprint(const dma_transfer& t);
    // Where each tile of a dimension starts: the first at 0, the second a
    // first stride on, each further one a stride on.
    static std::vector<uint64_t> tile_starts(const dma_dim& d);
    // Bytes of one TCM buffer: a read's fixed size or one tile as it lands
    // in TCM (widened, padded, a whole stripe of channel groups), a write's
    // client block.
    static uint64_t tcm_buffer_bytes(const dma_transfer& t);
    // The bytes of the largest tile in memory order (dimension-0 block
    // times the dimension-1 and dimension-2 blocks).
    static uint64_t tile_bytes(const dma_transfer& t);
};

}  // namespace wyx_test

#endif
