// DMA sections of the image-major convolution: the input rows of every
// channel padded in the DMA engine, the output bands, the weights in one
// piece and the biases.
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "sections/npu_dma_section_input.h"
#include "sections/npu_hw.h"

// Sections are built only for the tensors that are configured, and the first failure leaves the
// later ones unbuilt.
int npu_kernel_conv_loopc_txtn::init_dma() {
  const npu_conv_txtn_tiling& t = *tiling_;
  if (configured(NPU_DATA_INPUT)) {
    if (const int s = init_dma_input()) return s;
  }
  if (configured(NPU_DATA_OUTPUT)) {
    // The descriptor's ni fields carry output channels here: the slice is a group of no_slice and
    // the blocks are the no_blocks groups.
    npu_tiling_descriptor_i td{};
    td.xout_slice = t.xout_slice;
    td.yout_slice = t.yout_slice;
    td.ni_slice = t.no_slice;
    td.x_blocks = t.x_blocks;
    td.y_blocks = t.y_blocks;
    td.ni_blocks = t.no_blocks;
    td.ni_group = t.channel_group;
    if (const int s = init_dma_output_cfg(t.output, 0, 1, td, false, 3)) return s;
  }
  if (configured(NPU_DATA_WEIGHT)) {
    if (const int s = init_dma_kernel()) return s;
  }
  if (configured(NPU_DATA_BIAS)) {
    if (const int s = init_dma_bias()) return s;
  }
  return 0;
}

int npu_kernel_conv_loopc_txtn::init_dma_kernel() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // The size counts whole output groups, so padded channels are included. A 3x3 kernel with 3
  // input channels in one block and 4 groups of 16 has 3 * 16 * 3 * 3 * 4 = 1728 elements, the
  // same extent the kernel source walks.
  return init_1d_dma(NPU_DATA_WEIGHT,
                     w.x * t.no_slice * w.y * t.ni_slice * t.ni_blocks * t.no_blocks *
                         t.weight.ddr_bpv,
                     t.weight, 1);
}

int npu_kernel_conv_loopc_txtn::init_dma_input() {
  const npu_conv_txtn_tiling& t = *tiling_;
  // The stored row includes the padding kept in memory. It is passed as both tile size and tile
  // step, so each band is read at full width.
  const uint32_t row = (desc(NPU_DATA_INPUT).x + t.x_pad_ddr) * t.input.ddr_bpv;
  return build_input_dma(row, row, row, true);
}

int npu_kernel_conv_loopc_txtn::build_input_dma(uint32_t row, uint32_t tile_bytes,
                                                uint32_t tile_step, bool side_padding) {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  if (!dma_[NPU_DATA_INPUT]) {
    dma_[NPU_DATA_INPUT] = std::make_unique<npu_dma_section_input>(get_name() + "_input_read_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_INPUT);
  const uint32_t b = t.input.ddr_bpv;
  const uint32_t plane = in.y * row * t.ni_slice;

  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_INPUT, 0);

  npu_dma_tcm_info tcm{};
  tcm.tcm_id = static_cast<uint32_t>(t.input.tcm);
  tcm.client_start_addr = t.input.tcm_addr;
  tcm.num_buffers = t.input.sync_buf_count;
  tcm.buffer_size = t.in_buf_size;
  tcm.fixbuf_en = true;
  tcm.addr_limit_en = false;
  tcm.sync = t.input.enable_sync;

  npu_dma_block_movement block{};
  block.dimension = 2;
  block.slide_dir_0 = 0;
  block.slide_dir_1 = 1;
  block.blocks[0] = {tile_bytes, tile_bytes, t.x_blocks};
  block.blocks[1] = {t.yin_slice, t.yin_slice, t.y_blocks};
  block.blocks[2] = {t.ni_slice, t.ni_slice, t.ni_blocks};
  // Tiles may overlap, as the step can be smaller than the tile. With 32 output columns, stride 1,
  // a kernel 3 wide and 1-byte input, the x-tiling form reads 64 bytes every 32.
  block.stride[0] = block.stride_first[0] = tile_step;
  // Bands overlap as well: 8 output rows at stride 1 with a kernel 3 high need 10 input rows but
  // advance by 8, so 2 rows are read again.
  block.stride[1] = t.yout_slice * stride_y_ * row;
  // The first band starts above the input by the top padding; a single
  // band never steps.
  const int64_t first = int64_t{stride_y_} * t.yout_slice - padding_y_;
  // With 8 output rows, stride 1 and a top padding of 1, the first step is 7 rows. A negative
  // distance becomes zero, since the unsigned cast would turn it into a huge stride.
  block.stride_first[1] = static_cast<uint32_t>(first > 0 ? first * row : 0);
  block.stride[2] = block.stride_first[2] = plane;
  // Channels are stored as separate planes, so the same row of the next channel lies in.y rows
  // further on.
  block.row_incr = in.y * row;
  block.dim0_incr = row;

  npu_dma_general general{};
  // Elements are widened to 16 bits on the way into TCM, which the 2-byte column step of the
  // compute program relies on.
  general.extend16_en = true;
  general.sign_ext_en = in.is_signed;
  general.inplace_en = false;
  general.pixel_size = b == 1 ? 0 : 3;
  general.num_cmd_it = 1;

  npu_dma_pad pad{};
  pad.zero_pad_en = padding_type_ == NPU_PADDING_ZERO;
  // For these quantized types a real zero is stored as the zero point, so the padding takes that
  // value; otherwise pad_value stays 0.
  if (padding_type_ == NPU_PADDING_ZERO &&
      (in.quant == NPU_QUANT_TF8 || in.quant == NPU_QUANT_TF16 || in.quant == NPU_QUANT_TF32)) {
    pad.pad_value = npu_helper::zero_point_pad(in);
  }
  if (side_padding && (padding_x_ != 0 || t.x_pad_extra != 0)) {
    pad.left_en = padding_x_ != 0;
    // The extra left elements are skipped again by the input source, which starts 2 * left_extra
    // bytes into the buffer. With a padding of 1 and 2 extra, 3 elements are padded and reading
    // starts at byte 4. Both places must change together.
    pad.left[0] = t.left_extra + padding_x_;
    pad.right_en = padding_x_ + t.x_pad_extra != 0;
    pad.right[0] = t.right_pad;
    pad.right[1] = t.right_pattern;
  }
  pad.tb_en = true;
  // The bottom count comes first and the top second.
  pad.tb[0] = bottom_padding();
  pad.tb[1] = padding_y_;

  int status = section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section->configure(NPU_DMA_PARAM_BLOCK, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL, &general);
  status |= section->configure(NPU_DMA_PARAM_PAD, &pad);
  return status;
}

int npu_kernel_conv_loopc_txtn::init_dma_bias() {
  const npu_conv_txtn_tiling& t = *tiling_;
  if (!dma_[NPU_DATA_BIAS]) {
    dma_[NPU_DATA_BIAS] = std::make_unique<npu_dma_section_input>(get_name() + "_bias_read_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_BIAS);
  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_BIAS, 0);

  npu_dma_tcm_info tcm{};
  tcm.tcm_id = static_cast<uint32_t>(t.bias.tcm);
  tcm.client_start_addr = t.bias.tcm_addr;
  tcm.num_buffers = 1;
  tcm.sync = t.bias.enable_sync;

  npu_dma_block_movement block{};
  block.slide_dir_0 = 0;
  block.slide_dir_1 = 1;
  if (npu_hw::VERSION == NPU_VERSION_1_1) {
    // 128-byte halves of every group of 16 channels.
    block.dimension = 2;
    // Each half takes 128 bytes in TCM while the read advances by 2 * no_slice bytes, 32 for a
    // group of 16. Four groups make 8 halves and 1024 bytes, laid out at the 256 bytes per group
    // the bias source steps.
    block.blocks[0] = {128, 128, 1};
    block.blocks[1] = {2 * t.no_blocks, 2 * t.no_blocks, 1};
    block.blocks[2] = {1, 1, 1};
    block.dim0_incr = 2 * t.no_slice;
  } else {
    block.dimension = 0;
    // The biases of all aligned channels move as one run of 4 bytes each: 64 channels take 256
    // bytes.
    block.blocks[0] = {4 * t.no_aligned, 4 * t.no_aligned, 1};
    block.blocks[1] = {1, 1, 1};
    block.blocks[2] = {1, 1, 1};
  }

  npu_dma_general general{};
  general.pixel_size = 3;
  general.num_cmd_it = 1;

  int status = section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section->configure(NPU_DMA_PARAM_BLOCK, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL, &general);
  return status;
}
