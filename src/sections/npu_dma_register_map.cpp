#include "sections/npu_dma_register_map.h"

#include "sections/npu_dma_register_table.h"
#include "sections/npu_hw.h"

namespace {

constexpr std::array<npu_dma_name_row, NPU_DMA_REGISTER_COUNT> register_names() {
  std::array<npu_dma_name_row, NPU_DMA_REGISTER_COUNT> rows{};
  for (uint32_t r = 0; r < NPU_DMA_REGISTER_COUNT; ++r) {
    rows[r] = {npu_dma_table::kRegisters[r].reg, npu_dma_table::kRegisters[r].name};
  }
  return rows;
}

static_assert(sizeof(npu_dma_table::kRegisters) / sizeof(npu_dma_table::kRegisters[0]) == NPU_DMA_REGISTER_COUNT,
              "one row per register");

const npu_dma_register_map kMap11(reg_fields_11.data(), dma_register_fields_11.data(), NPU_DMA_REGISTER_COUNT_11);
const npu_dma_register_map kMap20(reg_fields_20.data(), dma_register_fields_20.data(), NPU_DMA_REGISTER_COUNT_20);

}  // namespace

constexpr std::array<npu_dma_name_row, NPU_DMA_REGISTER_COUNT> dma_register_id_names = register_names();

constexpr std::array<npu_dma_name_row, NPU_DMA_FIELD_COUNT> dma_field_names = {{
    {MAL_EN, "MAL_EN"},
    {CLT_ADDR_LIMIT_EN, "CLT_ADDR_LIMIT_EN"},
    {INPLACE_EN, "INPLACE_EN"},
    {DMA_DIMENSION, "DMA_DIMENSION"},
    {SLIDE_DIR_1, "SLIDE_DIR_1"},
    {SLIDE_DIR_0, "SLIDE_DIR_0"},
    {BURST_LEN, "BURST_LEN"},
    {PIXEL_SIZE, "PIXEL_SIZE"},
    {NUM_CMD_IT, "NUM_CMD_IT"},
    {START_ADDR, "START_ADDR"},
    {MAX_ADDR, "MAX_ADDR"},
    {STRIDE_DIM0, "STRIDE_DIM0"},
    {STRIDE_DIM1, "STRIDE_DIM1"},
    {STRIDE_DIM2, "STRIDE_DIM2"},
    {ROW_INCR, "ROW_INCR"},
    {DIM0_BLK_SIZE_DWORD, "DIM0_BLK_SIZE_DWORD"},
    {DIM0_LAST_BLK_SIZE, "DIM0_LAST_BLK_SIZE"},
    {DIM0_INCR, "DIM0_INCR"},
    {DIM0_NUM_BLKS, "DIM0_NUM_BLKS"},
    {DIM1_BLK_SIZE, "DIM1_BLK_SIZE"},
    {DIM1_LAST_BLK_SIZE, "DIM1_LAST_BLK_SIZE"},
    {DIM1_NUM_BLKS, "DIM1_NUM_BLKS"},
    {DIM2_BLK_SIZE, "DIM2_BLK_SIZE"},
    {DIM2_LAST_BLK_SIZE, "DIM2_LAST_BLK_SIZE"},
    {DIM2_NUM_BLKS, "DIM2_NUM_BLKS"},
    {WRCLT_BLK_SIZE_DWORD, "WRCLT_BLK_SIZE_DWORD"},
    {WRCLT_LAST_BLK_SIZE, "WRCLT_LAST_BLK_SIZE"},
    {CLT_START_ADDR, "CLT_START_ADDR"},
    {CLT_ID, "CLT_ID"},
    {CLT_NUM_BUF, "CLT_NUM_BUF"},
    {CROP_L_EN, "CROP_L_EN"},
    {CROP_R_EN, "CROP_R_EN"},
    {MULTI_BUFF_EN, "MULTI_BUFF_EN"},
    {ZERO_PAD_EN, "ZERO_PAD_EN"},
    {CLT_FIXBUF_EN, "CLT_FIXBUF_EN"},
    {SIGN_EXT_EN, "SIGN_EXT_EN"},
    {EXTEND16_EN, "EXTEND16_EN"},
    {START_ADDR1, "START_ADDR1"},
    {END_ADDR0, "END_ADDR0"},
    {MAX_ADDR1, "MAX_ADDR1"},
    {STRIDE_DIM0_FIRST, "STRIDE_DIM0_FIRST"},
    {STRIDE_DIM1_FIRST, "STRIDE_DIM1_FIRST"},
    {STRIDE_DIM2_FIRST, "STRIDE_DIM2_FIRST"},
    {PAD_LEFT, "PAD_LEFT"},
    {LEFT_PAD_PATTERN, "LEFT_PAD_PATTERN"},
    {LEFT_PAD_IDX_0, "LEFT_PAD_IDX_0"},
    {LEFT_PAD_IDX_1, "LEFT_PAD_IDX_1"},
    {LEFT_PAD_IDX_2, "LEFT_PAD_IDX_2"},
    {LEFT_PAD_IDX_3, "LEFT_PAD_IDX_3"},
    {PAD_RIGHT, "PAD_RIGHT"},
    {RIGHT_PAD_PATTERN, "RIGHT_PAD_PATTERN"},
    {RIGHT_PAD_IDX_0, "RIGHT_PAD_IDX_0"},
    {RIGHT_PAD_IDX_1, "RIGHT_PAD_IDX_1"},
    {RIGHT_PAD_IDX_2, "RIGHT_PAD_IDX_2"},
    {RIGHT_PAD_IDX_3, "RIGHT_PAD_IDX_3"},
    {PAD_DIM1_BOTTOM, "PAD_DIM1_BOTTOM"},
    {PAD_DIM1_TOP, "PAD_DIM1_TOP"},
    {PAD_DIM2_BOTTOM, "PAD_DIM2_BOTTOM"},
    {DIM2_BOTTOM_PATTERN, "DIM2_BOTTOM_PATTERN"},
    {PAD_DIM2_TOP, "PAD_DIM2_TOP"},
    {DIM2_TOP_PATTERN, "DIM2_TOP_PATTERN"},
    {CROP_FIRST_PIXEL, "CROP_FIRST_PIXEL"},
    {CROP_LAST_PIXEL, "CROP_LAST_PIXEL"},
    {CLT_BUF_SIZE, "CLT_BUF_SIZE"},
    {PAD_VALUE, "PAD_VALUE"},
    {CONCATE_EN, "CONCATE_EN"},
    {P_STRIDE, "P_STRIDE"},
    {P_STRIDE_FIRST, "P_STRIDE_FIRST"},
    {C_DIM0_SIZE_LAST, "C_DIM0_SIZE_LAST"},
    {C_DIM0_SIZE_DWORD, "C_DIM0_SIZE_DWORD"},
    {C_PAD_TOP_LAST, "C_PAD_TOP_LAST"},
    {C_PAD_TOP, "C_PAD_TOP"},
    {C_PAD_BOTTOM_LAST, "C_PAD_BOTTOM_LAST"},
    {C_PAD_BOTTOM, "C_PAD_BOTTOM"},
    {XFR_SLIDE_DIR0_FIRST, "XFR_SLIDE_DIR0_FIRST"},
    {STRIPE_NUM_BLKS, "STRIPE_NUM_BLKS"},
    {RE_CONCATE_EN, "RE_CONCATE_EN"},
    {MACRO_TILE_EN, "MACRO_TILE_EN"},
    {SUBTILE_BPASS_EN, "SUBTILE_BPASS_EN"},
    {FORCE_PCM_EN, "FORCE_PCM_EN"},
    {CACHE_BPASS_EN, "CACHE_BPASS_EN"},
    {COALESCE_BPASS_EN, "COALESCE_BPASS_EN"},
    {KWYF_EN, "KWYF_EN"},
    {META_START_ADDR, "META_START_ADDR"},
    {META_END_ADDR, "META_END_ADDR"},
    {TH_CNT_MAX_BLK_VAL, "TH_CNT_MAX_BLK_VAL"},
    {TH_SPAT_PRED_SCALE, "TH_SPAT_PRED_SCALE"},
    {TH_MINMAX_PRED_SCALE, "TH_MINMAX_PRED_SCALE"},
    {TH_MIN_VAL_SHIFT, "TH_MIN_VAL_SHIFT"},
}};

namespace {

template <std::size_t N>
constexpr bool ids_match_rows(const std::array<npu_dma_name_row, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].id != i) {
      return false;
    }
  }
  return true;
}
static_assert(ids_match_rows(dma_register_id_names), "register names indexed by id");
static_assert(ids_match_rows(dma_field_names), "field names indexed by id");

}  // namespace

const npu_dma_register_map& npu_dma_register_map::current() { return for_version(npu_hw::VERSION); }

const npu_dma_register_map& npu_dma_register_map::for_version(uint32_t version) {
  return version == NPU_VERSION_1_1 ? kMap11 : kMap20;
}

const npu_dma_reg_field* npu_dma_register_map::row(npu_dma_register reg) const {
  return reg < count_ ? &rows_[reg] : nullptr;
}

const npu_dma_register_text_row* npu_dma_register_map::text_row(npu_dma_register reg) const {
  return reg < count_ ? &text_[reg] : nullptr;
}

const char* npu_dma_register_map::register_name(npu_dma_register reg) {
  return reg < NPU_DMA_REGISTER_COUNT ? dma_register_id_names[reg].name : nullptr;
}

const char* npu_dma_register_map::field_name(npu_dma_register_field field) {
  return field < NPU_DMA_FIELD_COUNT ? dma_field_names[field].name : nullptr;
}
