#ifndef WYX_TESTS_DMA_REGISTER_FIELDS_H
#define WYX_TESTS_DMA_REGISTER_FIELDS_H

// Where the DMA transfer decoder finds each quantity in a channel's register
// block, on hardware 1.1 and 2.0: the register's byte offset and the field's
// lowest bit and width. The table is the decoder's own, written from the
// hardware's register description, so that it checks the library's register
// images instead of reading them back through the library's own map.

#include <cstdint>

namespace wyx_test {

enum class dma_channel : uint8_t { read, write };

// The quantities the decoder reads. Each names the same meaning on both
// channels; a channel that lacks one has no row for it.
enum class dma_field : uint8_t {
    macro_tile_en,
    re_concat_en,
    xfr_slide_dir0_first,
    stripe_num_blks,
    concat_en,
    extend16_en,
    pixel_size,
    slide_dir_0,
    slide_dir_1,
    dimension,
    fixbuf_en,
    zero_pad_en,
    crop_r_en,
    crop_l_en,
    num_cmd_it,
    start_addr,
    stride_dim0,
    stride_dim0_first,
    stride_dim1,
    stride_dim1_first,
    stride_dim2,
    stride_dim2_first,
    row_incr,
    dim0_last_blk_size,
    dim0_blk_size,
    dim0_incr,
    dim0_num_blks,
    dim1_last_blk_size,
    dim1_blk_size,
    dim1_num_blks,
    dim2_last_blk_size,
    dim2_blk_size,
    dim2_num_blks,
    pad_left,
    pad_right,
    pad_dim1_bottom,
    pad_dim1_top,
    pad_dim2_bottom,
    pad_dim2_top,
    client_last_blk_size,
    client_blk_size,
    client_id,
    client_start_addr,
    client_buf_size,
    client_num_buf,
    c_dim0_size_last,
    c_dim0_size,
    p_stride,
    kwyf_en,
    count
};

struct dma_field_place {
    uint32_t offset;  // byte offset of the register's word in the block
    uint32_t lsb;
    uint32_t width;   // 0: the version has no such field
};

struct dma_field_row {
    dma_channel channel;
    dma_field field;
    const char* reg;    // the register's name
    const char* name;   // the field's name
    dma_field_place on_11;
    dma_field_place on_20;
};

// The row of a field on a channel, or null when the channel has none.
const dma_field_row* dma_field_row_of(dma_channel channel, dma_field field);

// The place of a field on a channel for hardware version 1 (1.1) or 2
// (2.0); width 0 when the channel or the version lacks it.
dma_field_place dma_field_place_of(dma_channel channel, uint32_t version, dma_field field);

// The register that holds a field ("DMA_RD_ROW_INCR"), or "?" for a field
// the channel lacks.
const char* dma_register_name(dma_channel channel, dma_field field);

}  // namespace wyx_test

#endif
