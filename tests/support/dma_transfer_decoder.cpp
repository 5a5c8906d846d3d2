#include "support/dma_transfer_decoder.h"

#include <algorithm>
#include <vector>

namespace wyx_test {

namespace {

using F = dma_field;

// The registers of each dimension: block and last block sizes, tile
// count, stride and first stride.
struct dim_fields {
    F block, last_block, count, stride, stride_first;
};
constexpr dim_fields kDimFields[3] = {
    {F::dim0_blk_size, F::dim0_last_blk_size, F::dim0_num_blks, F::stride_dim0, F::stride_dim0_first},
    {F::dim1_blk_size, F::dim1_last_blk_size, F::dim1_num_blks, F::stride_dim1, F::stride_dim1_first},
    {F::dim2_blk_size, F::dim2_last_blk_size, F::dim2_num_blks, F::stride_dim2, F::stride_dim2_first},
};

// Sizes and counts are written as the value minus one.
uint64_t plus_one(uint32_t v) { return uint64_t{v} + 1; }

// The offsets of the memory elements of one dimension, tile by tile: for
// tile i, S(i) + m * incr for every element m the tile reads from memory.
std::vector<uint64_t> element_offsets(const dma_dim& d, uint64_t incr, uint32_t top, uint32_t bottom,
                                      bool first_strides) {
    std::vector<uint64_t> out;
    uint64_t tile_start = 0;
    for (uint64_t i = 0; i < d.count; ++i) {
        if (i == 1) {
            tile_start = first_strides ? d.stride_first : d.stride;
        } else if (i > 1) {
            tile_start += d.stride;
        }
        const uint64_t length = i + 1 == d.count ? d.last_block : d.block;
        const uint64_t skip = i == 0 ? top : 0;
        const uint64_t drop = i + 1 == d.count ? bottom : 0;
        for (uint64_t m = 0; m + skip + drop < length; ++m) {
            out.push_back(tile_start + m * incr);
        }
    }
    return out;
}

// Counts come from the registers: the runs a footprint would build, bounded
// before anything is built.
uint64_t run_bound(const dma_transfer& t) {
    uint64_t runs = t.dims[0].count;
    for (const dma_dim* d : {&t.dims[1], &t.dims[2]}) {
        runs *= d->count * std::max(d->block, d->last_block);
        if (runs > dma_transfer_decoder::kMaxRuns) {
            break;
        }
    }
    return runs;
}

}  // namespace

dma_transfer dma_transfer_decoder::decode(const dma_register_image& image) {
    dma_transfer t;
    t.channel = image.channel();
    t.version = image.version();
    t.word_size = t.version == 1 ? 16 : 32;
    if (!image.valid()) {
        t.undescribable = image.error();
        return t;
    }
    const bool read = t.channel == dma_channel::read;
    const uint64_t ws = t.word_size;
    auto get = [&](F f) { return image.get(f); };

    t.mode = get(F::dimension);
    t.slide[0] = get(F::slide_dir_0);
    t.slide[1] = get(F::slide_dir_1);
    t.iterations = get(F::num_cmd_it) + 1;
    t.start_addend = get(F::start_addr);

    // Mode 0 moves dimension 0 alone; mode 1 programs a second dimension
    // through the dimension-2 registers; mode 2 adds dimension 1 between.
    for (uint32_t d = 0; d < 3; ++d) {
        if ((d == 2 && t.mode < 1) || (d == 1 && t.mode != 2)) {
            continue;
        }
        const dim_fields& f = kDimFields[d];
        const uint64_t unit = d == 0 ? ws : 1;  // dimension 0 counts words, the others elements
        dma_dim& dim = t.dims[d];
        dim.block = plus_one(get(f.block)) * unit;
        dim.last_block = plus_one(get(f.last_block)) * unit;
        dim.count = plus_one(get(f.count));
        dim.stride = uint64_t{get(f.stride)} * ws;
        dim.stride_first = read ? uint64_t{get(f.stride_first)} * ws : dim.stride;
    }
    if (t.mode >= 1) {
        t.row_incr = uint64_t{get(F::row_incr)} * ws;
    }
    if (t.mode == 2) {
        t.dim0_incr = uint64_t{get(F::dim0_incr)} * ws;
    }

    const uint32_t buffer_code = get(F::client_num_buf);
    t.buffers = t.version == 1 ? 1u << buffer_code : buffer_code + 1;
    t.client_start = get(F::client_start_addr);
    if (read) {
        t.pad_top[1] = get(F::pad_dim1_top);
        t.pad_bottom[1] = get(F::pad_dim1_bottom);
        t.pad_top[2] = get(F::pad_dim2_top);
        t.pad_bottom[2] = get(F::pad_dim2_bottom);
        t.pad_left = get(F::pad_left);
        t.pad_right = get(F::pad_right);
        t.extend16 = get(F::extend16_en) != 0;
        t.fixed_buffers = get(F::fixbuf_en) != 0;
        t.buffer_bytes = t.fixed_buffers ? plus_one(get(F::client_buf_size)) * ws : 0;
        t.concat = get(F::concat_en) != 0;
        if (t.concat) {
            t.stripe_blocks = get(F::stripe_num_blks) + 1;
            t.concat_run = plus_one(get(F::c_dim0_size)) * ws;
            t.p_stride = uint64_t{get(F::p_stride)} * ws;
        }
    } else {
        t.tcm_id = get(F::client_id);
        t.client_block = plus_one(get(F::client_blk_size)) * ws;
        t.client_last_block = plus_one(get(F::client_last_blk_size)) * ws;
    }

    if (t.mode > 2) {
        t.undescribable = "DMA_DIMENSION " + std::to_string(t.mode) + " names no block movement";
    } else if (get(F::kwyf_en) != 0 || get(F::macro_tile_en) != 0) {
        t.undescribable = "compressed (KWYF_EN, MACRO_TILE_EN): the bytes in memory follow the compression";
    } else if (read && (get(F::crop_l_en) != 0 || get(F::crop_r_en) != 0)) {
        t.undescribable = "cropped (CROP_L_EN, CROP_R_EN)";
    } else if (t.concat && t.concat_run != t.dims[0].block * t.dims[1].block) {
        // The gathered run of a channel group is its pixels of one tile row
        // back to back; any other size would move other bytes than the block
        // fields say.
        t.undescribable = "C_DIM0_SIZE of " + std::to_string(t.concat_run) + " bytes is not the " +
                          std::to_string(t.dims[0].block * t.dims[1].block) + " bytes of a tile row";
    } else if (t.concat && t.dims[0].count > 1 && t.p_stride != t.dims[0].stride * t.stripe_blocks) {
        // A stripe is STRIPE_NUM_BLKS channel groups; with a single group
        // there is no group stride to compare with.
        t.undescribable = "P_STRIDE of " + std::to_string(t.p_stride) + " bytes is not STRIPE_NUM_BLKS " +
                          "channel groups of " + std::to_string(t.dims[0].stride) + " bytes";
    } else if (run_bound(t) > kMaxRuns) {
        t.undescribable = "more than " + std::to_string(kMaxRuns) + " runs of bytes";
    }
    return t;
}

dma_byte_set dma_transfer_decoder::footprint(const dma_transfer& t) {
    dma_byte_set set;
    if (!t.undescribable.empty()) {
        return set;
    }
    const bool read = t.channel == dma_channel::read;
    if (run_bound(t) > dma_transfer_decoder::kMaxRuns) {
        return set;
    }
    const std::vector<uint64_t> rows =
        element_offsets(t.dims[2], t.row_incr, read ? t.pad_top[2] : 0, read ? t.pad_bottom[2] : 0, read);
    const std::vector<uint64_t> pixels =
        element_offsets(t.dims[1], t.dim0_incr, read ? t.pad_top[1] : 0, read ? t.pad_bottom[1] : 0, read);
    const dma_dim& blocks = t.dims[0];
    const std::vector<uint64_t> starts = tile_starts(blocks);
    for (uint64_t r : rows) {
        for (uint64_t p : pixels) {
            for (size_t i = 0; i < starts.size(); ++i) {
                set.add(r + p + starts[i], i + 1 == starts.size() ? blocks.last_block : blocks.block);
            }
        }
    }
    set.normalise();
    return set;
}

std::vector<uint64_t> dma_transfer_decoder::tile_starts(const dma_dim& d) {
    std::vector<uint64_t> starts;
    for (uint64_t i = 0, at = 0; i < d.count; ++i) {
        if (i == 1) {
            at = d.stride_first;
        } else if (i > 1) {
            at += d.stride;
        }
        starts.push_back(at);
    }
    return starts;
}

uint64_t dma_transfer_decoder::tile_bytes(const dma_transfer& t) {
    return std::max(t.dims[0].block, t.dims[0].last_block) * std::max(t.dims[1].block, t.dims[1].last_block) *
           std::max(t.dims[2].block, t.dims[2].last_block);
}

uint64_t dma_transfer_decoder::tcm_buffer_bytes(const dma_transfer& t) {
    if (t.channel == dma_channel::write) {
        return std::max(t.client_block, t.client_last_block);
    }
    if (t.fixed_buffers) {
        return t.buffer_bytes;
    }
    const uint64_t widen = t.extend16 ? 2 : 1;
    // Left and right padding adds elements of the TCM's width to every row.
    const uint64_t row = std::max(t.dims[0].block, t.dims[0].last_block) * widen +
                         uint64_t{t.pad_left + t.pad_right} * widen;
    const uint64_t tile = row * std::max(t.dims[1].block, t.dims[1].last_block) *
                          std::max(t.dims[2].block, t.dims[2].last_block);
    return t.concat ? tile * t.stripe_blocks : tile;
}

}  // namespace wyx_test
