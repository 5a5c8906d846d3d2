#ifndef WYX_TESTS_DMA_REGISTER_IMAGE_H
#define WYX_TESTS_DMA_REGISTER_IMAGE_H

// One DMA register image as the blob holds it: a length word, the offset of
// the first register, then one word per 4-byte step of the register block.
// Nothing in the piece is trusted: a length that does not fit the bytes
// given, is not a whole number of words or starts elsewhere than the
// block's first register leaves the image invalid with a reason.

#include <cstdint>
#include <string>
#include <vector>

#include "support/dma_register_fields.h"

namespace wyx_test {

class dma_register_image {
public:
    // `available` bytes from `piece` on belong to the DMA block.
    dma_register_image(dma_channel channel, uint32_t version, const uint8_t* piece, uint64_t available);

    bool valid() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    dma_channel channel() const { return channel_; }
    uint32_t version() const { return version_; }
    // Bytes of the piece, its length word included.
    uint32_t size() const { return size_; }

    // The word at a byte offset of the register block; 0 past the image,
    // as a register the image does not hold reads.
    uint32_t word(uint32_t offset) const;
    // A field's value; 0 for a field the channel or version lacks.
    uint32_t get(dma_field field) const;

private:
    dma_channel channel_;
    uint32_t version_;
    uint32_t size_ = 0;
    std::vector<uint32_t> words_;
    std::string error_;
};

}  // namespace wyx_test

#endif
