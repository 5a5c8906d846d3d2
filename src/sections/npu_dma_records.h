#pragma once

#include <cstdint>

// The descriptor records a kernel fills to describe one DMA transfer; a DMA
// section turns each into register fields. Byte quantities are divided by
// npu_hw::DMA_WORD_SIZE by the section; counts are plain numbers. The _11
// and _20 suffixes name record forms, not hardware versions: every form
// works on both versions.

// Selects the record passed to npu_dma_section::configure.
enum npu_dma_param_type : uint32_t {
  NPU_DMA_PARAM_DDR_INFO = 0,    // npu_dma_ddr_info
  NPU_DMA_PARAM_TCM_INFO = 1,    // npu_dma_tcm_info
  NPU_DMA_PARAM_BLOCK = 2,       // npu_dma_block_movement
  NPU_DMA_PARAM_PAD = 3,         // npu_dma_pad
  NPU_DMA_PARAM_CROP = 4,        // npu_dma_crop
  NPU_DMA_PARAM_GENERAL = 5,     // npu_dma_general
  NPU_DMA_PARAM_GENERAL_11 = 6,  // npu_dma_general_11
  NPU_DMA_PARAM_BLOCK_11 = 7,    // npu_dma_block_movement_11
  NPU_DMA_PARAM_PAD_11 = 8,      // npu_dma_pad_11
  NPU_DMA_PARAM_GENERAL_20 = 9,  // npu_dma_general_20
  NPU_DMA_PARAM_KWYF = 10,       // npu_dma_kwyf
};

struct npu_dma_ddr_info {
  const char* symbol = nullptr;  // symbolic address; null or empty: use address
  uint32_t address = 0;
};

struct npu_dma_tcm_info {
  uint32_t tcm_id = 0;  // npu_tcm_id
  uint32_t client_start_addr = 0;
  uint32_t num_buffers = 0;
  uint32_t buffer_size = 0;  // bytes; read channel only
  bool fixbuf_en = false;    // read channel only
  bool addr_limit_en = false;
  bool sync = false;
  uint32_t client_blk_size = 0;       // bytes; write channel only
  uint32_t client_last_blk_size = 0;  // bytes; write channel only
};

struct npu_dma_block_size {
  uint32_t blk_size = 0;
  uint32_t last_blk_size = 0;
  uint32_t num_blks = 0;
};

struct npu_dma_block_movement {
  uint32_t dimension = 0;  // transfer mode 0, 1 or 2
  uint32_t slide_dir_0 = 0;
  uint32_t slide_dir_1 = 0;
  npu_dma_block_size blocks[4] = {};  // entry 0 in bytes, 1 and 2 counts; 3 unused
  uint32_t stride[4] = {};            // bytes; entry 3 unused
  uint32_t stride_first[4] = {};      // bytes; entry 3 unused
  uint32_t row_incr = 0;
  uint32_t dim0_incr = 0;
};

struct npu_dma_dim_11 {
  uint32_t blk_size = 0;  // entry 0 in bytes, 1 and 2 counts
  uint32_t last_blk_size = 0;
  uint32_t num_blks = 0;
  uint32_t stride = 0;  // bytes
  uint32_t stride_first = 0;
};

struct npu_dma_block_movement_11 {
  uint32_t dimension = 0;
  uint32_t slide_dir_0 = 0;
  uint32_t slide_dir_1 = 0;
  npu_dma_dim_11 dims[3] = {};
  uint32_t row_incr = 0;
  uint32_t dim0_incr = 0;
  uint32_t c_dim0_size_last = 0;  // concatenation sizes, bytes; 0 when not concatenating
  uint32_t c_dim0_size = 0;
  uint32_t p_stride = 0;
  uint32_t p_stride_first = 0;
};

struct npu_dma_pad {
  bool zero_pad_en = false;
  uint16_t pad_value = 0;
  bool left_en = false;
  uint32_t left[6] = {};  // pad, pattern, index 0 to 3
  bool right_en = false;
  uint32_t right[6] = {};
  bool tb_en = false;
  // dimension-1 bottom and top, dimension-2 bottom and top, dimension-2 top
  // pattern, dimension-2 bottom pattern
  uint32_t tb[6] = {};
};

struct npu_dma_pad_11 : npu_dma_pad {
  uint32_t c_pad_top_last = 0;  // bytes
  uint32_t c_pad_top = 0;
  uint32_t c_pad_bottom_last = 0;
  uint32_t c_pad_bottom = 0;
};

struct npu_dma_crop {
  uint32_t first_pixel = 0;  // 0: no crop on that side
  uint32_t last_pixel = 0;
};

struct npu_dma_general {
  bool extend16_en = false;
  bool sign_ext_en = false;
  bool inplace_en = false;
  uint32_t pixel_size = 0;  // the PIXEL_SIZE code
  uint32_t num_cmd_it = 0;  // command iterations, at least 1
};

struct npu_dma_general_11 : npu_dma_general {
  bool concat_en = false;
  uint32_t xfr_slide_dir0_first = 0;
  uint32_t stripe_num_blks = 0;  // 0 for none
};

struct npu_dma_general_20 : npu_dma_general_11 {
  bool re_concat_en = false;
};

// Activation compression of the channel's data.
struct npu_dma_kwyf {
  bool macro_tile_en = false;
  bool subtile_bypass_en = false;
  bool force_pcm_en = false;
  bool cache_bypass_en = false;
  bool coalesce_bypass_en = false;
  bool kwyf_en = false;
  const char* meta_symbol = nullptr;  // null or empty: use meta_start_addr
  uint32_t meta_start_addr = 0;
  uint32_t meta_end_addr = 0;
};
