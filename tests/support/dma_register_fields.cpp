/*
 * Answers where a field of a DMA channel's registers lies on a given hardware version and which
 * register it belongs to. All of it rests on one constant table with a row per channel and field;
 * `dma_field_row_of` searches it, and the other two functions pick the place or the name out of
 * the row it returns. Nothing is stored between calls, so the functions can be called in any
 * order. A new field needs a row for every channel that has it, since a field without one is
 * reported as absent.
 */
#include "support/dma_register_fields.h"

namespace wyx_test {

namespace {

using F = dma_field;
// Short forms that keep a table row on one line. Offsets count from the start of the channel's own
// registers: both configuration registers are at 0x00, so an offset identifies a register only
// together with its channel.
constexpr dma_channel RD = dma_channel::read;
constexpr dma_channel WR = dma_channel::write;
// Width 0 is what marks a field as absent. The offset cannot serve for that, as 0x00 is also the
// real offset of the configuration registers. In the table it stands for fields that 1.1 lacks:
// MACRO_TILE_EN and KWYF_EN on both channels and RE_CONCATE_EN on the read channel.
constexpr dma_field_place kNone{0, 0, 0};

// One row per field, in the order of the register description; a place is
// {offset, lsb, width} on 1.1, then on 2.0. The read channel's registers
// from DMA_RD_DIM0_PAD_L on sit 4 bytes higher on 2.0.
constexpr dma_field_row kRows[] = {
    {WR, F::macro_tile_en, "DMA_WR_CFG", "MACRO_TILE_EN", kNone, {0x00, 26, 1}},
    {WR, F::xfr_slide_dir0_first, "DMA_WR_CFG", "XFR_SLIDE_DIR0_FIRST", {0x00, 25, 1}, {0x00, 25, 1}},
    {WR, F::stripe_num_blks, "DMA_WR_CFG", "STRIPE_NUM_BLKS", {0x00, 19, 6}, {0x00, 19, 6}},
    {WR, F::pixel_size, "DMA_WR_CFG", "PIXEL_SIZE", {0x00, 16, 2}, {0x00, 16, 2}},
    {WR, F::slide_dir_0, "DMA_WR_CFG", "SLIDE_DIR_0", {0x00, 12, 2}, {0x00, 12, 2}},
    {WR, F::slide_dir_1, "DMA_WR_CFG", "SLIDE_DIR_1", {0x00, 10, 2}, {0x00, 10, 2}},
    {WR, F::dimension, "DMA_WR_CFG", "DMA_DIMENSION", {0x00, 8, 2}, {0x00, 8, 2}},
    {WR, F::num_cmd_it, "DMA_WR_NUM_CMD_IT", "NUM_CMD_IT", {0x04, 0, 15}, {0x04, 0, 15}},
    {WR, F::start_addr, "DMA_WR_START_ADDR", "START_ADDR", {0x08, 0, 32}, {0x08, 0, 32}},
    {WR, F::stride_dim0, "DMA_WR_STRIDE_DIM0", "STRIDE_DIM0", {0x10, 0, 28}, {0x10, 0, 28}},
    {WR, F::stride_dim1, "DMA_WR_STRIDE_DIM1", "STRIDE_DIM1", {0x14, 0, 28}, {0x14, 0, 28}},
    {WR, F::stride_dim2, "DMA_WR_STRIDE_DIM2", "STRIDE_DIM2", {0x18, 0, 28}, {0x18, 0, 28}},
    {WR, F::row_incr, "DMA_WR_ROW_INCR", "ROW_INCR", {0x1C, 0, 21}, {0x1C, 0, 21}},
    {WR, F::dim0_last_blk_size, "DMA_WR_DIM0_XSIZE", "DIM0_LAST_BLK_SIZE", {0x20, 16, 16}, {0x20, 16, 16}},
    {WR, F::dim0_blk_size, "DMA_WR_DIM0_XSIZE", "DIM0_BLK_SIZE_DWORD", {0x20, 0, 16}, {0x20, 0, 16}},
    {WR, F::dim0_incr, "DMA_WR_DIM0_INCR", "DIM0_INCR", {0x24, 0, 21}, {0x24, 0, 21}},
    {WR, F::dim0_num_blks, "DMA_WR_DIM0_NUM_BLK", "DIM0_NUM_BLKS", {0x28, 0, 14}, {0x28, 0, 14}},
    {WR, F::dim1_last_blk_size, "DMA_WR_DIM1_XSIZE", "DIM1_LAST_BLK_SIZE", {0x2C, 16, 10}, {0x2C, 16, 10}},
    {WR, F::dim1_blk_size, "DMA_WR_DIM1_XSIZE", "DIM1_BLK_SIZE", {0x2C, 0, 10}, {0x2C, 0, 10}},
    {WR, F::dim1_num_blks, "DMA_WR_DIM1_YSIZE", "DIM1_NUM_BLKS", {0x30, 0, 14}, {0x30, 0, 14}},
    {WR, F::dim2_last_blk_size, "DMA_WR_DIM2_XSIZE", "DIM2_LAST_BLK_SIZE", {0x34, 16, 10}, {0x34, 16, 10}},
    {WR, F::dim2_blk_size, "DMA_WR_DIM2_XSIZE", "DIM2_BLK_SIZE", {0x34, 0, 10}, {0x34, 0, 10}},
    {WR, F::dim2_num_blks, "DMA_WR_DIM2_YSIZE", "DIM2_NUM_BLKS", {0x38, 0, 14}, {0x38, 0, 14}},
    {WR, F::client_last_blk_size, "DMA_WR_CLIENT_BLK_SIZE_CFG", "WRCLT_LAST_BLK_SIZE", {0x3C, 16, 14}, {0x3C, 16, 14}},
    {WR, F::client_blk_size, "DMA_WR_CLIENT_BLK_SIZE_CFG", "WRCLT_BLK_SIZE_DWORD", {0x3C, 0, 14}, {0x3C, 0, 14}},
    {WR, F::client_id, "DMA_WR_CLIENT_ADDR_CFG", "CLT_ID", {0x40, 28, 3}, {0x40, 28, 3}},
    {WR, F::client_start_addr, "DMA_WR_CLIENT_ADDR_CFG", "CLT_START_ADDR", {0x40, 0, 21}, {0x40, 0, 21}},
    {WR, F::client_num_buf, "DMA_WR_CLIENT_BUFF_CFG", "CLT_NUM_BUF", {0x44, 0, 2}, {0x44, 0, 4}},
    {WR, F::p_stride, "DMA_WR_P_STRIDE", "P_STRIDE", {0x4C, 0, 32}, {0x4C, 0, 32}},
    {WR, F::kwyf_en, "DMA_WR_KWYF_CFG", "KWYF_EN", kNone, {0x50, 0, 1}},

    {RD, F::re_concat_en, "DMA_RD_CFG", "RE_CONCATE_EN", kNone, {0x00, 29, 1}},
    {RD, F::macro_tile_en, "DMA_RD_CFG", "MACRO_TILE_EN", kNone, {0x00, 28, 1}},
    {RD, F::xfr_slide_dir0_first, "DMA_RD_CFG", "XFR_SLIDE_DIR0_FIRST", {0x00, 27, 5}, {0x00, 27, 1}},
    {RD, F::stripe_num_blks, "DMA_RD_CFG", "STRIPE_NUM_BLKS", {0x00, 21, 6}, {0x00, 21, 6}},
    {RD, F::concat_en, "DMA_RD_CFG", "CONCATE_EN", {0x00, 20, 1}, {0x00, 20, 1}},
    {RD, F::extend16_en, "DMA_RD_CFG", "EXTEND16_EN", {0x00, 19, 1}, {0x00, 19, 1}},
    {RD, F::pixel_size, "DMA_RD_CFG", "PIXEL_SIZE", {0x00, 16, 2}, {0x00, 16, 2}},
    {RD, F::slide_dir_0, "DMA_RD_CFG", "SLIDE_DIR_0", {0x00, 12, 2}, {0x00, 12, 2}},
    {RD, F::slide_dir_1, "DMA_RD_CFG", "SLIDE_DIR_1", {0x00, 10, 2}, {0x00, 10, 2}},
    {RD, F::dimension, "DMA_RD_CFG", "DMA_DIMENSION", {0x00, 8, 2}, {0x00, 8, 2}},
    {RD, F::fixbuf_en, "DMA_RD_CFG", "CLT_FIXBUF_EN", {0x00, 7, 1}, {0x00, 7, 1}},
    {RD, F::zero_pad_en, "DMA_RD_CFG", "ZERO_PAD_EN", {0x00, 6, 1}, {0x00, 6, 1}},
    {RD, F::crop_r_en, "DMA_RD_CFG", "CROP_R_EN", {0x00, 2, 1}, {0x00, 2, 1}},
    {RD, F::crop_l_en, "DMA_RD_CFG", "CROP_L_EN", {0x00, 1, 1}, {0x00, 1, 1}},
    {RD, F::num_cmd_it, "DMA_RD_NUM_CMD_IT", "NUM_CMD_IT", {0x04, 0, 15}, {0x04, 0, 15}},
    {RD, F::start_addr, "DMA_RD_START_ADDR", "START_ADDR", {0x08, 0, 32}, {0x08, 0, 32}},
    {RD, F::stride_dim0, "DMA_RD_STRIDE_DIM0", "STRIDE_DIM0", {0x1C, 0, 28}, {0x1C, 0, 28}},
    {RD, F::stride_dim0_first, "DMA_RD_STRIDE_DIM0_FIRST", "STRIDE_DIM0_FIRST", {0x20, 0, 28}, {0x20, 0, 28}},
    {RD, F::stride_dim1, "DMA_RD_STRIDE_DIM1", "STRIDE_DIM1", {0x24, 0, 28}, {0x24, 0, 28}},
    {RD, F::stride_dim1_first, "DMA_RD_STRIDE_DIM1_FIRST", "STRIDE_DIM1_FIRST", {0x28, 0, 28}, {0x28, 0, 28}},
    {RD, F::stride_dim2, "DMA_RD_STRIDE_DIM2", "STRIDE_DIM2", {0x2C, 0, 28}, {0x2C, 0, 28}},
    {RD, F::stride_dim2_first, "DMA_RD_STRIDE_DIM2_FIRST", "STRIDE_DIM2_FIRST", {0x30, 0, 28}, {0x30, 0, 28}},
    {RD, F::row_incr, "DMA_RD_ROW_INCR", "ROW_INCR", {0x34, 0, 21}, {0x34, 0, 21}},
    {RD, F::dim0_last_blk_size, "DMA_RD_DIM0_BLK_SIZE", "DIM0_LAST_BLK_SIZE", {0x38, 16, 16}, {0x38, 16, 16}},
    {RD, F::dim0_blk_size, "DMA_RD_DIM0_BLK_SIZE", "DIM0_BLK_SIZE_DWORD", {0x38, 0, 16}, {0x38, 0, 16}},
    {RD, F::dim0_incr, "DMA_RD_DIM0_INCR", "DIM0_INCR", {0x3C, 0, 21}, {0x3C, 0, 21}},
    {RD, F::dim0_num_blks, "DMA_RD_DIM0_NUM_BLK", "DIM0_NUM_BLKS", {0x40, 0, 14}, {0x40, 0, 14}},
    {RD, F::dim1_last_blk_size, "DMA_RD_DIM1_BLK_SIZE", "DIM1_LAST_BLK_SIZE", {0x44, 16, 10}, {0x44, 16, 10}},
    {RD, F::dim1_blk_size, "DMA_RD_DIM1_BLK_SIZE", "DIM1_BLK_SIZE", {0x44, 0, 10}, {0x44, 0, 10}},
    {RD, F::dim1_num_blks, "DMA_RD_DIM1_STRIPE_SIZE", "DIM1_NUM_BLKS", {0x48, 0, 14}, {0x48, 0, 14}},
    {RD, F::dim2_last_blk_size, "DMA_RD_DIM2_BLK_SIZE", "DIM2_LAST_BLK_SIZE", {0x4C, 16, 10}, {0x4C, 16, 10}},
    {RD, F::dim2_blk_size, "DMA_RD_DIM2_BLK_SIZE", "DIM2_BLK_SIZE", {0x4C, 0, 10}, {0x4C, 0, 10}},
    {RD, F::dim2_num_blks, "DMA_RD_DIM2_STRIPE_SIZE", "DIM2_NUM_BLKS", {0x50, 0, 14}, {0x50, 0, 14}},
    {RD, F::pad_left, "DMA_RD_DIM0_PAD_L", "PAD_LEFT", {0x54, 0, 4}, {0x58, 0, 4}},
    {RD, F::pad_right, "DMA_RD_DIM0_PAD_R", "PAD_RIGHT", {0x58, 0, 4}, {0x5C, 0, 4}},
    {RD, F::pad_dim2_top, "DMA_RD_PAD_TB", "PAD_DIM2_TOP", {0x5C, 20, 4}, {0x60, 20, 4}},
    {RD, F::pad_dim2_bottom, "DMA_RD_PAD_TB", "PAD_DIM2_BOTTOM", {0x5C, 12, 4}, {0x60, 12, 4}},
    {RD, F::pad_dim1_top, "DMA_RD_PAD_TB", "PAD_DIM1_TOP", {0x5C, 6, 4}, {0x60, 6, 4}},
    {RD, F::pad_dim1_bottom, "DMA_RD_PAD_TB", "PAD_DIM1_BOTTOM", {0x5C, 0, 4}, {0x60, 0, 4}},
    {RD, F::client_id, "DMA_RD_CLIENT_ADDR_CFG", "CLT_ID", {0x64, 28, 3}, {0x68, 28, 3}},
    {RD, F::client_start_addr, "DMA_RD_CLIENT_ADDR_CFG", "CLT_START_ADDR", {0x64, 0, 21}, {0x68, 0, 21}},
    {RD, F::client_buf_size, "DMA_RD_CLIENT_BUFF_CFG", "CLT_BUF_SIZE", {0x68, 16, 14}, {0x6C, 16, 14}},
    {RD, F::client_num_buf, "DMA_RD_CLIENT_BUFF_CFG", "CLT_NUM_BUF", {0x68, 0, 2}, {0x6C, 0, 4}},
    {RD, F::p_stride, "DMA_RD_P_STRIDE", "P_STRIDE", {0x74, 0, 28}, {0x78, 0, 28}},
    {RD, F::c_dim0_size_last, "DMA_RD_C_DIM0_SIZE", "C_DIM0_SIZE_LAST", {0x7C, 16, 16}, {0x80, 16, 16}},
    {RD, F::c_dim0_size, "DMA_RD_C_DIM0_SIZE", "C_DIM0_SIZE_DWORD", {0x7C, 0, 16}, {0x80, 0, 16}},
    {RD, F::kwyf_en, "DMA_RD_KWYF_CFG", "KWYF_EN", kNone, {0x8C, 0, 1}},
};

}  // namespace

// The channel is part of the key because many fields exist on both channels at different places:
// STRIDE_DIM0 is at 0x10 for the write channel and at 0x1C for the read channel. The pointer
// refers to the constant table, so it stays valid for the whole run and the caller does not own
// it.
const dma_field_row* dma_field_row_of(dma_channel channel, dma_field field) {
    // A pair occurs once in the table, so the order of the rows does not affect the result. If a
    // pair were entered twice, the first row would hide the second.
    for (const dma_field_row& r : kRows) {
        if (r.channel == channel && r.field == field) {
            return &r;
        }
    }
    // Reached for a field the channel does not have on either version, such as the paddings on the
    // write channel or WRCLT_BLK_SIZE_DWORD on the read channel.
    return nullptr;
}

// Callers have to test the width before they use a place. For the read channel's PAD_LEFT the
// result is {0x54, 0, 4} on 1.1 and {0x58, 0, 4} on 2.0; as 0x58 holds PAD_RIGHT on 1.1, a wrong
// version gives the value of another field rather than an error. Widths go up to 32 (START_ADDR),
// so a mask made by shifting a 32-bit one by the width would be undefined for those fields.
dma_field_place dma_field_place_of(dma_channel channel, uint32_t version, dma_field field) {
    const dma_field_row* r = dma_field_row_of(channel, field);
    // An unknown pair gets the same answer as a field the version lacks, so callers need one test
    // for both cases.
    if (r == nullptr) {
        return kNone;
    }
    // Every version other than 1 gets the 2.0 place. The two can differ in width as well as in
    // offset: the read channel's CLT_NUM_BUF has 2 bits at 0x68 on 1.1 and 4 bits at 0x6C on 2.0.
    return version == 1 ? r->on_11 : r->on_20;
}

// Takes no version, so it also names the register of a field that 1.1 lacks: the read channel's
// KWYF_EN gives "DMA_RD_KWYF_CFG" either way. Fields packed into one register share its name, as
// the write channel's two DIM0 block sizes both give "DMA_WR_DIM0_XSIZE".
const char* dma_register_name(dma_channel channel, dma_field field) {
    const dma_field_row* r = dma_field_row_of(channel, field);
    // The placeholder keeps the result a printable string, so a message can be put together
    // without a null test.
    return r == nullptr ? "?" : r->reg;
}

}  // namespace wyx_test
