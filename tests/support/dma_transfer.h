#ifndef WYX_TESTS_DMA_TRANSFER_H
#define WYX_TESTS_DMA_TRANSFER_H

// What one DMA register image asks its channel to move, in bytes and
// element counts, as the decoder reads it from the registers.
//
// The block movement has three dimensions. Dimension 0 moves blocks of
// bytes; the blocks of dimensions 1 and 2 are counts of dimension-0 blocks
// (pixels) and of such pixel runs (rows). One tile is, for every row r of
// the dimension-2 block and every element p of the dimension-1 block, the
// dimension-0 block at r * row_incr + p * dim0_incr; the tiles repeat
// `count` times along each dimension, the first step of a read by its first
// stride, the others by the stride, and the last tile of a dimension is its
// last block size long. Padding of a read stands in for the first elements
// of the first tile (top) and the last of the last tile (bottom) along
// dimensions 1 and 2: those come from the pad value, not from memory, so the
// first tile's memory starts at the start address.

#include <cstdint>
#include <string>

#include "support/dma_register_fields.h"

namespace wyx_test {

struct dma_dim {
    uint64_t block = 1;       // dimension 0 in bytes, dimensions 1 and 2 in elements
    uint64_t last_block = 1;
    uint64_t count = 1;       // tiles along the dimension
    uint64_t stride = 0;      // bytes from one tile to the next
    uint64_t stride_first = 0;  // bytes from the first tile to the second (reads)
};

struct dma_transfer {
    dma_channel channel = dma_channel::read;
    uint32_t version = 1;
    uint32_t word_size = 16;
    uint32_t mode = 0;  // DMA_DIMENSION
    // SLIDE_DIR_0, SLIDE_DIR_1: the dimension whose tiles advance first and
    // the one that advances next; the third advances last.
    uint32_t slide[2] = {0, 1};
    dma_dim dims[3];
    uint64_t row_incr = 0;
    uint64_t dim0_incr = 0;
    uint32_t iterations = 1;  // NUM_CMD_IT: the whole transfer again, at the same addresses

    // Padding of a read, in elements; index 1 and 2 by dimension.
    uint32_t pad_top[3] = {0, 0, 0};
    uint32_t pad_bottom[3] = {0, 0, 0};
    uint32_t pad_left = 0;
    uint32_t pad_right = 0;

    bool extend16 = false;  // 8-bit values widened to 16 bits in TCM
    bool concat = false;    // channel groups of a stripe gathered into one buffer
    uint32_t stripe_blocks = 0;
    uint64_t concat_run = 0;
    uint64_t p_stride = 0;

    // TCM side. A read's TCM id is the channel its CPC command names.
    uint32_t tcm_id = 0;
    uint32_t client_start = 0;
    uint32_t buffers = 1;
    bool fixed_buffers = false;
    uint64_t buffer_bytes = 0;  // fixed buffer size of a read
    uint64_t client_block = 0;  // a write's TCM block and last block
    uint64_t client_last_block = 0;

    uint32_t start_addend = 0;  // the START_ADDR word: the offset into the buffer it names

    // Why the decoder cannot say which bytes the transfer touches (a
    // compressed or cropped transfer, a mode it does not know); empty when
    // it can.
    std::string undescribable;
};

}  // namespace wyx_test

#endif
