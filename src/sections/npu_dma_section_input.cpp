#include "sections/npu_dma_section_input.h"

#include <utility>

#include "sections/npu_hw.h"

npu_dma_section_input::npu_dma_section_input(std::string name)
    : npu_dma_section(std::move(name), DMA_RD_CFG, DMA_RD_META_END_ADDR) {}

int npu_dma_section_input::config_ddr_info(const npu_dma_ddr_info& record) {
  int status = write_address(DMA_RD_START_ADDR, START_ADDR, record.symbol, record.address);
  return status | configure_reg(DMA_RD_MAX_ADDR, MAX_ADDR, npu_hw::MAX_ADDRESS);
}

int npu_dma_section_input::config_tcm_info(const npu_dma_tcm_info& record) {
  set_tcm(record.tcm_id, record.sync);
  int status = configure_reg(DMA_RD_CLIENT_ADDR_CFG, CLT_START_ADDR, record.client_start_addr);
  status |= configure_reg(DMA_RD_CFG, CLT_ADDR_LIMIT_EN, record.addr_limit_en, CLT_FIXBUF_EN, record.fixbuf_en);
  uint32_t buffer_words = 0;
  if (record.fixbuf_en) {
    // Whole words that hold the buffer, rounded up, minus one.
    const uint32_t ws = npu_hw::DMA_WORD_SIZE;
    buffer_words = record.buffer_size / ws + (record.buffer_size % ws != 0 ? 1u : 0u) - 1u;
  }
  uint32_t count_code = 0;
  const int count_status = buffer_count_code(record.num_buffers, count_code);
  if (count_status != 0) {
    return status | count_status;
  }
  status |= configure_reg(DMA_RD_CLIENT_BUFF_CFG, CLT_NUM_BUF, count_code);
  if (buffer_words != 0) {
    status |= configure_reg(DMA_RD_CLIENT_BUFF_CFG, CLT_BUF_SIZE, buffer_words);
  }
  return status;
}

int npu_dma_section_input::config_block_11(const npu_dma_block_movement_11& record) {
  int status = npu_dma_section::config_block_11(record);
  // The concatenation sizes travel only with a two-dimensional transfer
  // that concatenates.
  if (record.dimension == 2 && record.c_dim0_size_last != 0 && record.c_dim0_size != 0) {
    status |= configure_reg(DMA_RD_C_DIM0_SIZE, C_DIM0_SIZE_LAST, words_minus_one(record.c_dim0_size_last),
                            C_DIM0_SIZE_DWORD, words_minus_one(record.c_dim0_size));
    status |= configure_reg(DMA_RD_P_STRIDE, P_STRIDE, words(record.p_stride));
    status |= configure_reg(DMA_RD_P_STRIDE_FIRST, P_STRIDE_FIRST, words(record.p_stride_first));
  }
  return status;
}

int npu_dma_section_input::config_pad(const npu_dma_pad& record) {
  int status = 0;
  if (record.left_en) {
    status |= configure_reg(DMA_RD_DIM0_PAD_L, PAD_LEFT, record.left[0], LEFT_PAD_PATTERN, record.left[1]);
    status |= configure_reg(DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_0, record.left[2], LEFT_PAD_IDX_1, record.left[3]);
    status |= configure_reg(DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_2, record.left[4], LEFT_PAD_IDX_3, record.left[5]);
  }
  if (record.right_en) {
    status |= configure_reg(DMA_RD_DIM0_PAD_R, PAD_RIGHT, record.right[0], RIGHT_PAD_PATTERN, record.right[1]);
    status |= configure_reg(DMA_RD_DIM0_PAD_R, RIGHT_PAD_IDX_0, record.right[2], RIGHT_PAD_IDX_1, record.right[3]);
    status |= configure_reg(DMA_RD_DIM0_PAD_R, RIGHT_PAD_IDX_2, record.right[4], RIGHT_PAD_IDX_3, record.right[5]);
  }
  if (record.tb_en) {
    status |= configure_reg(DMA_RD_PAD_TB, PAD_DIM1_BOTTOM, record.tb[0], PAD_DIM1_TOP, record.tb[1]);
    status |= configure_reg(DMA_RD_PAD_TB, PAD_DIM2_BOTTOM, record.tb[2], PAD_DIM2_TOP, record.tb[3]);
    status |= configure_reg(DMA_RD_PAD_TB, DIM2_TOP_PATTERN, record.tb[4], DIM2_BOTTOM_PATTERN, record.tb[5]);
  }
  status |= configure_reg(DMA_RD_CFG, ZERO_PAD_EN, record.zero_pad_en);
  return status | configure_reg(DMA_RD_PAD_VALUE, PAD_VALUE, record.pad_value);
}

int npu_dma_section_input::config_pad_11(const npu_dma_pad_11& record) {
  int status = config_pad(record);
  if (record.c_pad_top_last != 0) {
    status |= configure_reg(DMA_RD_C_PAD_TOP, C_PAD_TOP_LAST, words_minus_one(record.c_pad_top_last));
  }
  if (record.c_pad_top != 0) {
    status |= configure_reg(DMA_RD_C_PAD_TOP, C_PAD_TOP, words_minus_one(record.c_pad_top));
  }
  if (record.c_pad_bottom_last != 0) {
    status |= configure_reg(DMA_RD_C_PAD_BOTTOM, C_PAD_BOTTOM_LAST, words_minus_one(record.c_pad_bottom_last));
  }
  if (record.c_pad_bottom != 0) {
    status |= configure_reg(DMA_RD_C_PAD_BOTTOM, C_PAD_BOTTOM, words_minus_one(record.c_pad_bottom));
  }
  return status;
}

int npu_dma_section_input::config_crop(const npu_dma_crop& record) {
  int status = 0;
  if (record.first_pixel != 0) {
    status |= configure_reg(DMA_RD_CFG, CROP_L_EN, 1);
    status |= configure_reg(DMA_RD_DIM0_CROP, CROP_FIRST_PIXEL, record.first_pixel);
  }
  if (record.last_pixel != 0) {
    status |= configure_reg(DMA_RD_CFG, CROP_R_EN, 1);
    status |= configure_reg(DMA_RD_DIM0_CROP, CROP_LAST_PIXEL, record.last_pixel);
  }
  return status;
}

int npu_dma_section_input::write_general(const general_view& general) {
  const npu_dma_general_20& r = general.record;
  int status = configure_reg(DMA_RD_CFG, EXTEND16_EN, r.extend16_en, SIGN_EXT_EN, r.sign_ext_en);
  status |= configure_reg(DMA_RD_CFG, PIXEL_SIZE, r.pixel_size, BURST_LEN, general.burst_len);
  status |= configure_reg(DMA_RD_CFG, MULTI_BUFF_EN, 0, INPLACE_EN, r.inplace_en);
  status |= configure_reg(DMA_RD_CFG, MAL_EN, 1);
  status |= configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, r.num_cmd_it - 1u);
  if (general.form == kGeneral) {
    return status;
  }
  if (r.concat_en) {
    status |= configure_reg(DMA_RD_CFG, CONCATE_EN, 1, XFR_SLIDE_DIR0_FIRST, r.xfr_slide_dir0_first);
    if (r.stripe_num_blks != 0) {
      status |= configure_reg(DMA_RD_CFG, STRIPE_NUM_BLKS, r.stripe_num_blks - 1u);
    }
  }
  if (general.form == kGeneral20 && r.re_concat_en) {
    status |= configure_reg(DMA_RD_CFG, RE_CONCATE_EN, 1);
  }
  return status;
}

int npu_dma_section_input::config_kwyf(const npu_dma_kwyf& record) {
  if (!record.kwyf_en) {
    return 0;
  }
  if (npu_hw::VERSION == NPU_VERSION_1_1) {
    return -4;
  }
  int status = configure_reg(DMA_RD_CFG, MACRO_TILE_EN, record.macro_tile_en);
  status |= configure_reg(DMA_RD_KWYF_CFG, SUBTILE_BPASS_EN, record.subtile_bypass_en, FORCE_PCM_EN,
                          record.force_pcm_en);
  status |= configure_reg(DMA_RD_KWYF_CFG, KWYF_EN, record.kwyf_en);
  status |= write_address(DMA_RD_META_START_ADDR, META_START_ADDR, record.meta_symbol, record.meta_start_addr);
  return status | configure_reg(DMA_RD_META_END_ADDR, META_END_ADDR, record.meta_end_addr);
}
