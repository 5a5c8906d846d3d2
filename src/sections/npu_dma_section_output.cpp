#include "sections/npu_dma_section_output.h"

#include <utility>

#include "sections/npu_hw.h"

namespace {

// Fixed compression thresholds of the write channel.
constexpr uint32_t kThCntMaxBlkVal = 154;
constexpr uint32_t kThSpatPredScale = 15;
constexpr uint32_t kThMinmaxPredScale = 85;
constexpr uint32_t kThMinValShift = 3;

}  // namespace

npu_dma_section_output::npu_dma_section_output(std::string name)
    : npu_dma_section(std::move(name), DMA_WR_CFG, DMA_WR_KWYF_THRESHOLD) {}

int npu_dma_section_output::config_ddr_info(const npu_dma_ddr_info& record) {
  int status = write_address(DMA_WR_START_ADDR, START_ADDR, record.symbol, record.address);
  return status | configure_reg(DMA_WR_MAX_ADDR, MAX_ADDR, npu_hw::MAX_ADDRESS);
}

int npu_dma_section_output::config_tcm_info(const npu_dma_tcm_info& record) {
  set_tcm(record.tcm_id, record.sync);
  int status =
      configure_reg(DMA_WR_CLIENT_ADDR_CFG, CLT_START_ADDR, record.client_start_addr, CLT_ID, record.tcm_id);
  status |= configure_reg(DMA_WR_CFG, CLT_ADDR_LIMIT_EN, record.addr_limit_en);
  status |= configure_reg(DMA_WR_CLIENT_BLK_SIZE_CFG, WRCLT_LAST_BLK_SIZE, words_minus_one(record.client_last_blk_size),
                          WRCLT_BLK_SIZE_DWORD, words_minus_one(record.client_blk_size));
  uint32_t count_code = 0;
  const int count_status = buffer_count_code(record.num_buffers, count_code);
  if (count_status != 0) {
    return status | count_status;
  }
  return status | configure_reg(DMA_WR_CLIENT_BUFF_CFG, CLT_NUM_BUF, count_code);
}

int npu_dma_section_output::config_block_11(const npu_dma_block_movement_11& record) {
  int status = npu_dma_section::config_block_11(record);
  if (record.dimension == 2) {
    status |= configure_reg(DMA_WR_P_STRIDE, P_STRIDE, words(record.p_stride));
  }
  return status;
}

int npu_dma_section_output::config_pad(const npu_dma_pad&) { return -1; }

int npu_dma_section_output::config_pad_11(const npu_dma_pad_11&) { return -1; }

int npu_dma_section_output::config_crop(const npu_dma_crop&) { return -1; }

int npu_dma_section_output::write_general(const general_view& general) {
  const npu_dma_general_20& r = general.record;
  int status = configure_reg(DMA_WR_CFG, PIXEL_SIZE, r.pixel_size, BURST_LEN, general.burst_len);
  status |= configure_reg(DMA_WR_CFG, INPLACE_EN, r.inplace_en, MAL_EN, 1);
  status |= configure_reg(DMA_WR_NUM_CMD_IT, NUM_CMD_IT, r.num_cmd_it - 1u);
  if (general.form == kGeneral) {
    return status;
  }
  if (general.form == kGeneral11 || r.xfr_slide_dir0_first != 0 || r.stripe_num_blks != 0) {
    status |= configure_reg(DMA_WR_CFG, XFR_SLIDE_DIR0_FIRST, r.xfr_slide_dir0_first);
  }
  if (r.stripe_num_blks != 0) {
    status |= configure_reg(DMA_WR_CFG, STRIPE_NUM_BLKS, r.stripe_num_blks - 1u);
  }
  return status;
}

int npu_dma_section_output::config_kwyf(const npu_dma_kwyf& record) {
  if (!record.kwyf_en) {
    return 0;
  }
  int status = configure_reg(DMA_WR_CFG, MACRO_TILE_EN, record.macro_tile_en);
  status |= configure_reg(DMA_WR_KWYF_CFG, SUBTILE_BPASS_EN, record.subtile_bypass_en, FORCE_PCM_EN,
                          record.force_pcm_en);
  status |= configure_reg(DMA_WR_KWYF_CFG, CACHE_BPASS_EN, record.cache_bypass_en, COALESCE_BPASS_EN,
                          record.coalesce_bypass_en);
  status |= configure_reg(DMA_WR_KWYF_CFG, KWYF_EN, record.kwyf_en);
  status |= write_address(DMA_WR_META_START_ADDR, META_START_ADDR, record.meta_symbol, record.meta_start_addr);
  status |= configure_reg(DMA_WR_KWYF_THRESHOLD, TH_CNT_MAX_BLK_VAL, kThCntMaxBlkVal, TH_SPAT_PRED_SCALE,
                          kThSpatPredScale);
  return status | configure_reg(DMA_WR_KWYF_THRESHOLD, TH_MINMAX_PRED_SCALE, kThMinmaxPredScale, TH_MIN_VAL_SHIFT,
                                kThMinValShift);
}
