#include "support/dma_register_image.h"

namespace wyx_test {

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

dma_register_image::dma_register_image(dma_channel channel, uint32_t version, const uint8_t* piece,
                                       uint64_t available)
    : channel_(channel), version_(version) {
    if (piece == nullptr || available < 12) {
        error_ = "piece shorter than its two leading words and one register";
        return;
    }
    const uint32_t length = le32(piece);
    const uint32_t first = le32(piece + 4);
    if (length < 12 || length % 4 != 0 || length > available) {
        error_ = "piece length " + std::to_string(length) + " does not fit its " + std::to_string(available) +
                 " bytes";
        return;
    }
    if (first != 0) {
        error_ = "piece starts at register offset " + std::to_string(first) + ", not at the configuration register";
        return;
    }
    size_ = length;
    words_.resize((length - 8) / 4);
    for (size_t i = 0; i < words_.size(); ++i) {
        words_[i] = le32(piece + 8 + 4 * i);
    }
}

uint32_t dma_register_image::word(uint32_t offset) const {
    const size_t i = offset / 4;
    return offset % 4 == 0 && i < words_.size() ? words_[i] : 0;
}

uint32_t dma_register_image::get(dma_field field) const {
    const dma_field_place p = dma_field_place_of(channel_, version_, field);
    if (p.width == 0) {
        return 0;
    }
    const uint32_t w = word(p.offset) >> p.lsb;
    return p.width == 32 ? w : w & ((1u << p.width) - 1);
}

}  // namespace wyx_test
