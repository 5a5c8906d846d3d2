// The kernel's command sections: the shared DMA builders, the CPC program
// and the typed views of the owned sections.
#include <string>

#include "graph/npu_log.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section_input.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw.h"

namespace {

constexpr const char* kTilingError = "dma error: invalid tiling configuration\n";
constexpr const char* kXPadError = "dma xpad error: invalid tiling configuration\n";
constexpr const char* kYPadError = "dma ypad error: invalid tiling configuration\n";

// The type indexes the name table unchecked; both callers reject out-of-range types first.
std::string read_section_name(const std::string& layer, npu_data_type type) {
  return layer + "_" + npu_data_type_names[type] + "_read_dma_cfg";
}

// One-byte values give code 0 and every other width gives 3.
uint32_t pixel_size_code(uint32_t ddr_bpv) { return ddr_bpv == 1 ? 0 : 3; }

// The record keeps a bare pointer into meta_symbol, so the string must outlive it. Callers pass
// the dma_meta_symbol_ member for that reason, never a temporary.
npu_dma_kwyf compression_record(const npu_mem_info& m, const std::string& meta_symbol) {
  npu_dma_kwyf k{};
  k.macro_tile_en = true;
  k.kwyf_en = true;
  k.meta_symbol = meta_symbol.c_str();
  k.meta_start_addr = m.meta_addr;
  k.meta_end_addr = 0xFFFFFFFFu;
  return k;
}

npu_dma_tcm_info tcm_record(const npu_data_descriptor_i& dd) {
  npu_dma_tcm_info t{};
  t.tcm_id = static_cast<uint32_t>(dd.tcm);
  t.client_start_addr = dd.tcm_addr;
  t.num_buffers = dd.sync_buf_count;
  t.sync = dd.enable_sync;
  return t;
}

}  // namespace

// Gives a view without ownership, null for a type out of range or a section not built yet. The
// cast relies on dma_ holding nothing but DMA sections.
npu_dma_section* npu_kernel::dma_section(npu_data_type type) const {
  return type < npu_data_type_count ? static_cast<npu_dma_section*>(dma_[type].get()) : nullptr;
}

npu_cal_section* npu_kernel::cal_section() const {
  return static_cast<npu_cal_section*>(cal_.get());
}

npu_cpc_section* npu_kernel::cpc_section() const {
  return static_cast<npu_cpc_section*>(cpc_.get());
}

// Empties the sections but keeps the objects, so the next build fills the same ones again instead
// of creating new ones.
void npu_kernel::clear_sections() {
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    if (npu_dma_section* dma = dma_section(static_cast<npu_data_type>(i))) {
      dma->clear();
    }
  }
  if (npu_cal_section* cal = cal_section()) {
    cal->clear();
  }
  if (npu_cpc_section* cpc = cpc_section()) {
    cpc->clear();
  }
}

// Hands out plain pointers while the kernel keeps ownership, so obj is usable only as long as the
// kernel's sections live. Sections that were not built come out as null.
int npu_kernel::get_npu_obj(npu_bin_obj& obj) {
  obj.cal = cal_section();
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    obj.dma[i] = dma_section(static_cast<npu_data_type>(i));
  }
  obj.cpc = cpc_section();
  obj.custom = nullptr;
  return 0;
}

npu_dma_ddr_info npu_kernel::dma_ddr_record(npu_data_type type, uint32_t offset) {
  // The section keeps a pointer to the text; the stored memory record keeps
  // the item's own address, so a second build starts from it again.
  dma_symbol_[type] = mem_info_[type].addr_symbol;
  // The offset goes into both the symbol text and the numeric address, so the two keep naming the
  // same place.
  npu_helper::add_offset_to_addr_symbol(dma_symbol_[type], offset);
  npu_dma_ddr_info ddr{};
  // The pointer holds until dma_symbol_[type] changes, so another call for the same type requires
  // the section to be configured with the new record.
  ddr.symbol = dma_symbol_[type].c_str();
  ddr.address = mem_info_[type].addr + offset;
  return ddr;
}

npu_dma_kwyf npu_kernel::dma_kwyf_record(npu_data_type type) {
  dma_meta_symbol_[type] = mem_info_[type].meta_addr_symbol;
  return compression_record(mem_info_[type], dma_meta_symbol_[type]);
}

// Returns the byte offset of the first real value behind the padding and sets row to the padded
// width in pixels. For other ranks it returns 0 and leaves row alone, so the caller must give row
// a value beforehand. The main input's layout is used even when the caller is building the second
// input.
uint32_t npu_kernel::calc_input_offset_stride(uint32_t a, uint32_t bpv, uint32_t& row) const {
  const npu_data_layout_descriptor& l = data_layout_[NPU_DATA_INPUT];
  if (l.dim_count != 3 && l.dim_count != 4) {
    return 0;
  }
  row = l.dims[1].extent();
  if (l.dim_count == 3) {
    // Three dimensions are channels, x and y from the inside out. With a padded width of 20, x
    // padding 2, y padding 1, 32 channels and one byte each, the offset is (20 + 2) * 32 = 704.
    return ((l.dims[2].pad_before * row + l.dims[1].pad_before) * a + l.dims[0].pad_before) * bpv;
  }
  // With four dimensions the innermost holds one channel group, and y padding is in dims[3]. For a
  // group extent of 32, x padding 2, width 20, 64 channels and y padding 1, the offset is 64 +
  // 1280 = 1344 bytes at one byte per value.
  return (l.dims[0].pad_before + l.dims[0].extent() * l.dims[1].pad_before +
          row * a * l.dims[3].pad_before) *
         bpv;
}

// Checks the tiling first, then fills the DDR, TCM, movement and general records and configures
// the section with them. The -1 and -4 exits come before any section is created or changed. An
// existing section is reconfigured in place.
int npu_kernel::init_dma_input_cfg(npu_data_type type, const npu_data_descriptor_i& dd,
                                   uint32_t slide_dir_0, uint32_t slide_dir_1,
                                   const npu_tiling_descriptor_i& td, bool no_y_overlap,
                                   uint32_t mode, bool re_concat) {
  if (type >= npu_data_type_count) {
    return -1;
  }
  npu_log* log = npu_log::get_singleton();
  const npu_tensor_descriptor& d = data_desc_[type];
  const bool feature_map = type == NPU_DATA_INPUT || type == NPU_DATA_INPUT2;
  const bool tiled = mode == 3 || mode == 4;
  const uint32_t bpv = dd.ddr_bpv;
  const uint32_t px = padding_x_;
  const uint32_t py = padding_y_;

  const uint32_t ovx = get_overlap(type, true);
  const uint32_t ovy = get_overlap(type, false);
  // With no_y_overlap the bands follow each other without shared rows, in the check as well as in
  // the strides.
  const uint32_t ovy2 = no_y_overlap ? 0 : ovy;
  uint32_t channels;
  // Channels stored per pixel in DDR, which sets the pixel pitch. The main input takes the count
  // given with its memory and falls back to the tensor's ni when that is 0.
  if (type == NPU_DATA_INPUT) {
    channels = mem_info_[NPU_DATA_INPUT].channel_count != 0 ? mem_info_[NPU_DATA_INPUT].channel_count
                                                            : data_desc_[NPU_DATA_INPUT].ni;
  } else {
    channels = op_type_ == NPU_OP_SCALING ? td.ni_slice : td.ni_slice * td.ni_blocks;
  }
  // Signed: an overlap larger than the tile must fail the check, not wrap
  // past it, and a gap between tiles (an overlap below 0) must not pass as
  // a huge overlap. The strides below take the overlaps in u32, which steps
  // over a gap as well.
  const int64_t signed_ovx = static_cast<int32_t>(ovx);
  const int64_t signed_ovy2 = static_cast<int32_t>(ovy2);
  // The left padding must fit into what a tile adds beyond the overlap: with xin_slice 8 and an
  // overlap of 2, a padding of 6 passes and 7 fails.
  if (type == NPU_DATA_INPUT && tiled && int64_t{px} > int64_t{td.xin_slice} - signed_ovx) {
    log->print(1, kTilingError);
    return -4;
  }
  if (type != NPU_DATA_WEIGHT && int64_t{td.yin_slice} - signed_ovy2 < int64_t{py}) {
    log->print(1, kTilingError);
    return -4;
  }
  uint32_t bx = 0;
  uint32_t by = 0;
  const bool padded = feature_map && tiled;
  if (padded) {
    bx = get_pad_bottom(type, true);
    // The padding comes back unsigned, so a negative result is recognised by its sign after the
    // cast.
    if (static_cast<int32_t>(bx) < 0) {
      log->print(1, kXPadError);
      return -4;
    }
    by = get_pad_bottom(type, false);
    if (static_cast<int32_t>(by) < 0) {
      log->print(1, kYPadError);
      return -4;
    }
    // Bottom padding as tall as the tile would leave no real row in it. This exit logs no message.
    if (by >= td.yin_slice) {
      return -4;
    }
  }

  // Row pitch in pixels: the tensor's width, unless a layout of three or four dimensions provides
  // the padded one.
  uint32_t row = d.x;
  uint32_t off = 0;
  if (feature_map) {
    off = calc_input_offset_stride(channels, bpv, row);
    if (data_layout_[NPU_DATA_INPUT].dim_count != 3 && data_layout_[NPU_DATA_INPUT].dim_count != 4) {
      row = d.x;
    }
  }

  std::unique_ptr<npu_section> created;
  npu_dma_section* section = dma_section(type);
  if (section == nullptr) {
    // A new section stays in this local until it has been configured; dma_ receives it at the end.
    created = std::make_unique<npu_dma_section_input>(read_section_name(name_, type));
    section = static_cast<npu_dma_section*>(created.get());
  }

  const npu_dma_ddr_info ddr = dma_ddr_record(type, off);

  const npu_dma_tcm_info tcm = tcm_record(dd);

  // ds is the bytes of one pixel's slice of channels, g of one channel group and a of all channels
  // stored for a pixel.
  const uint32_t ds = td.ni_slice * bpv;
  const uint32_t g = td.ni_group * bpv;
  const uint32_t a = channels * bpv;
  // Scaling weights get a channel stride of 0 in the non-grouped movement, so every channel block
  // reads the same weights.
  const uint32_t cs = (op_type_ == NPU_OP_SCALING && type != NPU_DATA_INPUT) ? 0 : ds;
  const uint32_t pxi = type == NPU_DATA_INPUT ? px : 0;
  npu_dma_block_movement_11 block{};
  block.dimension = mode == 2 ? 1 : 2;
  block.slide_dir_0 = slide_dir_0;
  block.slide_dir_1 = slide_dir_1;
  if (mode == 2) {
    block.dims[0] = {ds, ds, td.ni_blocks, 0, 0};
    if (td.ni_blocks > 1) {
      block.dims[0].stride = block.dims[0].stride_first = ds;
    }
    block.dims[2] = {td.y_blocks, td.y_blocks, 1, 0, 0};
    block.row_incr = td.x_blocks;
  } else {
    const uint32_t unit = mode == 4 ? g : a;  // bytes of one pixel's channels per block
    if (mode == 4) {
      // Channel groups over all blocks: ni_slice 64, 2 blocks and groups of 32 make 4. A zero
      // group gives 0 rather than a division by zero.
      const uint32_t n = td.ni_group == 0 ? 0 : td.ni_slice * td.ni_blocks / td.ni_group;
      block.dims[0] = {g, g, n, 0, 0};
      if (n > 1) {
        // A row stores its groups one after another, each a full row wide, so the next group lies
        // g * row bytes on: 640 for g 32 and row 20.
        block.dims[0].stride = block.dims[0].stride_first = g * row;
      }
      block.c_dim0_size_last = block.c_dim0_size = g * td.xin_slice;
      block.p_stride = block.p_stride_first = row * bpv * td.ni_slice;
    } else {
      block.dims[0] = {ds, ds, td.ni_blocks, cs, cs};
    }
    block.dims[1] = {td.xin_slice, td.xin_slice, td.x_blocks, 0, 0};
    if (td.x_blocks > 1) {
      // Neighbouring tiles share ovx pixels, and the first step is shorter still because left
      // padding fills part of the first tile. With xin_slice 8, overlap 2, padding 1 and 32 bytes
      // per unit, the strides are 192 and, for the first, 160.
      block.dims[1].stride = unit * (td.xin_slice - ovx);
      block.dims[1].stride_first = unit * (td.xin_slice - ovx - pxi);
    }
    block.dims[2] = {td.yin_slice, td.yin_slice, td.y_blocks, 0, 0};
    block.dim0_incr = unit;
    // Every row of a band after the first starts one row pitch further on,
    // whether or not a second band follows: a one-band read of several rows
    // with no row increment would bring the first row again and again.
    block.row_incr = type == NPU_DATA_WEIGHT ? a * td.xin_slice * td.x_blocks : a * row;
    if (td.y_blocks > 1) {
      if (type == NPU_DATA_WEIGHT) {
        block.dims[2].stride = block.dims[2].stride_first =
            a * td.yin_slice * td.xin_slice * td.x_blocks;
      } else {
        // The same rule applied to rows: with a 64, row 20, yin_slice 8, overlap 2 and top padding
        // 1, bands are 7680 bytes apart and the first step is 6400.
        block.dims[2].stride = a * row * (td.yin_slice - ovy2);
        block.dims[2].stride_first = a * row * (td.yin_slice - ovy2 - py);
      }
    }
  }

  npu_dma_general_20 general{};
  // Widening is needed only when one-byte values in DDR become two-byte values in TCM.
  general.extend16_en = dd.ddr_bpv == 1 && dd.tcm_bpv == 2;
  general.sign_ext_en = d.is_signed;
  general.inplace_en = false;
  general.pixel_size = pixel_size_code(dd.ddr_bpv);
  general.num_cmd_it = op_type_ == NPU_OP_DECONV ? td.cmd_iterations_deconv : td.no_blocks;
  if (mode == 4) {
    general.concat_en = true;
    general.xfr_slide_dir0_first = 1;
    // Groups joined into one slice, for example 2 for ni_slice 64 and groups of 32.
    general.stripe_num_blks = td.ni_group == 0 ? 0 : td.ni_slice / td.ni_group;
  }
  general.re_concat_en = re_concat;

  // All records are passed on even if one is refused, and the ORed status reports that something
  // failed. Configuring the DDR record also replaces the text pointer a reused section had from
  // its last build.
  int status = 0;
  status |= section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section->configure(NPU_DMA_PARAM_BLOCK_11, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL_20, &general);
  if (d.compressed) {
    dma_meta_symbol_[type] = mem_info_[type].meta_addr_symbol;
    npu_dma_kwyf kwyf = compression_record(mem_info_[type], dma_meta_symbol_[type]);
    status |= section->configure(NPU_DMA_PARAM_KWYF, &kwyf);
  }
  if (padded) {
    npu_dma_pad_11 pad{};
    pad.zero_pad_en = padding_type_ == NPU_PADDING_ZERO;
    if (padding_type_ == NPU_PADDING_ZERO &&
        (d.quant == NPU_QUANT_TF8 || d.quant == NPU_QUANT_TF16 || d.quant == NPU_QUANT_TF32)) {
      // For quantised data a padded value must be the zero point to stand for a real zero. Other
      // kinds keep the 0 from the initialisation.
      pad.pad_value = npu_helper::zero_point_pad(d);
    }
    pad.left_en = false;
    pad.right_en = false;
    pad.tb_en = true;
    // Both x entries come before the y entries, and in each pair the far side precedes the near
    // side.
    pad.tb[0] = bx;
    pad.tb[1] = px;
    pad.tb[2] = by;
    pad.tb[3] = py;
    if (mode == 4) {
      // The grouped mode also needs the x padding in bytes of one group: 1 pixel of 32 bytes gives
      // 32.
      pad.c_pad_top_last = pad.c_pad_top = g * px;
      pad.c_pad_bottom_last = pad.c_pad_bottom = g * bx;
    }
    status |= section->configure(NPU_DMA_PARAM_PAD_11, &pad);
  }
  if (created) {
    dma_[type] = std::move(created);
  }
  return status;
}

// Sets up a flat transfer of count blocks of size bytes, laid end to end, from the start of the
// item. Layout padding, overlaps and tiling play no part, which suits vectors such as biases and
// slopes.
int npu_kernel::init_1d_dma(npu_data_type type, uint32_t size, const npu_data_descriptor_i& dd,
                            uint32_t count) {
  if (type >= npu_data_type_count) {
    return -1;
  }
  if (!dma_[type]) {
    dma_[type] = std::make_unique<npu_dma_section_input>(read_section_name(name_, type));
  }
  npu_dma_section* section = dma_section(type);
  const npu_tensor_descriptor& d = data_desc_[type];

  const npu_dma_ddr_info ddr = dma_ddr_record(type, 0);
  const npu_dma_tcm_info tcm = tcm_record(dd);

  npu_dma_block_movement_11 block{};
  block.dimension = 0;
  block.slide_dir_0 = 0;
  block.slide_dir_1 = 1;
  block.dims[0] = {size, size, count, size, size};

  npu_dma_general general{};
  general.extend16_en = dd.ddr_bpv == 1 && dd.tcm_bpv == 2;
  // Sign extension is requested only together with widening here, whereas the tiled input builder
  // sets it for any signed item.
  general.sign_ext_en = general.extend16_en && d.is_signed;
  general.inplace_en = false;
  general.pixel_size = pixel_size_code(dd.ddr_bpv);
  general.num_cmd_it = 1;

  int status = 0;
  status |= section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section->configure(NPU_DMA_PARAM_BLOCK_11, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL, &general);
  if (d.compressed) {
    dma_meta_symbol_[type] = mem_info_[type].meta_addr_symbol;
    npu_dma_kwyf kwyf = compression_record(mem_info_[type], dma_meta_symbol_[type]);
    status |= section->configure(NPU_DMA_PARAM_KWYF, &kwyf);
  }
  return status;
}

int npu_kernel::init_dma_output_cfg(const npu_data_descriptor_i& dd, uint32_t slide_dir_0,
                                    uint32_t slide_dir_1, const npu_tiling_descriptor_i& td,
                                    bool clip_last_rows, uint32_t mode) {
  if (!dma_[NPU_DATA_OUTPUT]) {
    dma_[NPU_DATA_OUTPUT] = std::make_unique<npu_dma_section_output>(name_ + "_output_write_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& out = data_desc_[NPU_DATA_OUTPUT];
  const npu_mem_info& m = mem_info_[NPU_DATA_OUTPUT];
  const uint32_t bpv = dd.ddr_bpv;
  // Channels per pixel in the DDR destination. A configured count may exceed what this kernel
  // writes, and the pixel pitch then steps over the rest.
  const uint32_t ch = m.channel_count != 0 ? m.channel_count : td.ni_slice * td.ni_blocks;
  const uint32_t pb = ch * bpv;
  const npu_data_layout_descriptor& l = data_layout_[NPU_DATA_OUTPUT];
  // The padded width serves as pitch only if the layout is valid and has an x dimension; otherwise
  // the tensor's own width is used.
  const uint32_t row = l.dim_count >= 2 && l.dim_count_valid() ? l.dims[1].extent() : out.x;

  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_OUTPUT, 0);

  npu_dma_tcm_info tcm = tcm_record(dd);
  tcm.addr_limit_en = data_configured_[NPU_DATA_BIAS];
  // Bytes one output tile occupies in TCM, which is why this uses tcm_bpv and not the DDR width.
  tcm.client_blk_size = td.ni_slice * dd.tcm_bpv * td.xout_slice * td.yout_slice;
  tcm.client_last_blk_size = tcm.client_blk_size;
  if (clip_last_rows) {
    // Rows of the last tile row that hold output.
    const int64_t r = int64_t{out.y} - int64_t{td.y_blocks} * td.yout_slice + td.yout_slice;
    // With 18 output rows in 3 tiles of 8, r is 18 - 24 + 8 = 2, so the last block counts 2 rows.
    // When r falls below 1 the full tile size stays.
    if (r >= 1) {
      tcm.client_last_blk_size = td.ni_slice * dd.tcm_bpv * td.xout_slice * static_cast<uint32_t>(r);
    }
  }

  npu_dma_block_movement_11 block{};
  block.dimension = mode == 1 ? 0 : 2;
  block.slide_dir_0 = slide_dir_0;
  block.slide_dir_1 = slide_dir_1;
  block.dims[0].num_blks = td.ni_blocks;
  bool rows = false;
  if (mode == 4) {
    const uint32_t ng = td.ni_group;
    // In the grouped mode a block is one group's run across the tile width, and the slice is made
    // of ni_slice / ng such runs. Channel blocks lie a whole row of ni_slice channels apart;
    // neighbouring tiles in x follow directly after one run.
    block.dims[0].blk_size = block.dims[0].last_blk_size = td.xout_slice * bpv * ng;
    block.dims[0].stride = td.ni_slice * bpv * row;
    block.dims[1].blk_size = block.dims[1].last_blk_size = ng == 0 ? 0 : td.ni_slice / ng;
    block.dims[1].num_blks = td.x_blocks;
    block.dims[1].stride = block.dims[0].blk_size;
    block.dim0_incr = row * bpv * ng;
    rows = true;
  } else {
    block.dims[0].blk_size = block.dims[0].last_blk_size = block.dims[0].stride = td.ni_slice * bpv;
    // Mode 1 moves channel blocks only, mode 2 adds tiles in x, and higher modes add rows as well.
    if (mode > 1) {
      block.dims[1].blk_size = block.dims[1].last_blk_size = td.xout_slice;
      block.dims[1].num_blks = td.x_blocks;
      block.dims[1].stride = pb * td.xout_slice;
      block.dim0_incr = pb;
      rows = mode != 2;
    }
  }
  if (rows) {
    block.dims[2].blk_size = block.dims[2].last_blk_size = td.yout_slice;
    block.dims[2].num_blks = td.y_blocks;
    // Bands lie yout_slice full DDR rows apart, with the pitch covering every stored channel and
    // any padding in the row.
    block.dims[2].stride = row * pb * td.yout_slice;
    block.row_incr = row * pb;
  }

  npu_dma_general_20 general{};
  general.pixel_size = pixel_size_code(bpv);
  general.num_cmd_it = 1;

  int status = 0;
  status |= section->configure(NPU_DMA_PARAM_BLOCK_11, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL_20, &general);
  if (out.compressed) {
    dma_meta_symbol_[NPU_DATA_OUTPUT] = m.meta_addr_symbol;
    npu_dma_kwyf kwyf = compression_record(m, dma_meta_symbol_[NPU_DATA_OUTPUT]);
    status |= section->configure(NPU_DMA_PARAM_KWYF, &kwyf);
  }
  status |= section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  return status;
}

// Enters the sections that exist at this moment into the program, so it has to run after the DMA
// and compute-array sections are built. One added later is missing until this runs again.
int npu_kernel::init_cpc() {
  if (!cpc_) {
    cpc_ = std::make_unique<npu_cpc_section>(name_ + "_cpc", false);
  }
  npu_cpc_section* cpc = cpc_section();
  struct unit {
    npu_data_type item;
    npu_cpc_configure_type slot;
  };
  static constexpr unit kDmaUnits[] = {
      {NPU_DATA_INPUT, NPU_CPC_DMA_INPUT},   {NPU_DATA_WEIGHT, NPU_CPC_DMA_WEIGHT},
      {NPU_DATA_BIAS, NPU_CPC_DMA_BIAS},     {NPU_DATA_COEFF, NPU_CPC_DMA_COEFF},
      {NPU_DATA_INPUT2, NPU_CPC_DMA_INPUT2}, {NPU_DATA_OUTPUT, NPU_CPC_DMA_OUTPUT},
  };
  int status = 0;
  for (const unit& u : kDmaUnits) {
    const npu_dma_section* dma = dma_section(u.item);
    if (dma == nullptr) {
      continue;
    }
    npu_cpc_config_data data{};
    data.valid = true;
    // The output is given channel 0; every other item uses the TCM its section loads into.
    data.channel = u.item == NPU_DATA_OUTPUT ? 0 : dma->get_tcm();
    data.name = dma->getName().c_str();
    // Channels that do not synchronise with the compute array are started
    // and waited for on their own first.
    data.sync = !dma->get_sync();
    status |= cpc->configure(u.slot, data);
  }
  if (cal_) {
    npu_cpc_config_data data{};
    data.valid = true;
    data.channel = 0;
    data.name = cal_->getName().c_str();
    // The compute array's entry sets sync unconditionally, while a DMA entry derives it from its
    // section.
    data.sync = true;
    status |= cpc->configure(NPU_CPC_CAL, data);
  }
  return status;
}
