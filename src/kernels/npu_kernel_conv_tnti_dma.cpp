// DMA sections of the channel-major convolutions: tiled input and output,
// blocked weights, and biases with coefficients in one flat transfer.
#include "kernels/npu_kernel_conv_tnti.h"
#include "sections/npu_dma_section_input.h"
#include "sections/npu_hw.h"

namespace {

// Slide directions of the feature-map transfers: a single column of tiles
// walks rows only.
constexpr uint32_t kSlideX = 1;
constexpr uint32_t kSlideY = 2;

// The feature-map tiling as the builders take it: the input's view; the
// output's view counts its output channels where the input's counts input
// channels.
npu_tiling_descriptor_i feature_map_tiling(const npu_conv_tnti_tiling& t, bool output) {
  npu_tiling_descriptor_i td{};
  td.xin_slice = output ? 0 : t.xin_slice;
  td.yin_slice = output ? 0 : t.yin_slice;
  td.xout_slice = t.xout_slice;
  td.yout_slice = t.yout_slice;
  td.ni_slice = output ? t.no_slice : t.ni_slice;
  td.x_blocks = t.x_blocks;
  td.y_blocks = t.y_blocks;
  td.ni_blocks = output ? t.no_blocks : t.ni_blocks;
  td.no_blocks = output ? 0 : t.no_blocks;
  td.ni_group = t.channel_group;
  return td;
}

}  // namespace

int npu_kernel_conv_tnti::init_dma_input() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t mode = layout(NPU_DATA_INPUT).dim_count == 3 ? 3 : 4;
  npu_tiling_descriptor_i td = feature_map_tiling(t, false);
  extend_input_tiling(td);
  return init_dma_input_cfg(NPU_DATA_INPUT, t.input, 0, t.x_blocks <= 1 ? kSlideY : kSlideX, td,
                            false, mode, re_concate_enable());
}

int npu_kernel_conv_tnti::init_dma_output() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const bool one_column = t.x_blocks <= 1;
  return init_dma_output_cfg(t.output, one_column ? kSlideY : kSlideX, one_column ? 0 : kSlideY,
                             feature_map_tiling(t, true), false, 4);
}

int npu_kernel_conv_tnti::init_dma_kernel() {
  const npu_conv_tnti_tiling& t = *tiling_;
  if (!dma_[NPU_DATA_WEIGHT]) {
    dma_[NPU_DATA_WEIGHT] =
        std::make_unique<npu_dma_section_input>(get_name() + "_weight_read_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_WEIGHT);
  // One weight block, and one output-channel block of them.
  const uint32_t s = t.no_slice * t.weight.ddr_bpv * t.kx_slice * t.ky_slice * t.ni_slice;
  const uint32_t g = t.no_blocks != 1 ? t.ni_blocks * s * t.kx_blocks * t.ky_blocks : 0;

  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_WEIGHT, 0);

  npu_dma_tcm_info tcm{};
  tcm.tcm_id = static_cast<uint32_t>(t.weight.tcm);
  tcm.client_start_addr = t.weight.tcm_addr;
  tcm.num_buffers = t.weight.sync_buf_count;
  tcm.sync = t.weight.enable_sync;

  npu_dma_block_movement block{};
  block.dimension = 2;
  block.slide_dir_0 = 0;
  block.slide_dir_1 = 1;
  block.blocks[0] = {s, s, t.kx_blocks * t.ni_blocks * t.ky_blocks};
  // The loop-C kernel reads the same weights again for every output tile.
  block.blocks[1] = {1, 1, algorithm_id_ == 3 ? t.y_blocks * t.x_blocks : 1};
  block.blocks[2] = {1, 1, t.no_blocks};
  block.stride[0] = block.stride_first[0] = s;
  block.stride[2] = block.stride_first[2] = g;

  npu_dma_general general{};
  general.extend16_en = t.weight.ddr_bpv == 1 && t.weight.tcm_bpv == 2;
  general.sign_ext_en = desc(NPU_DATA_WEIGHT).is_signed;
  general.inplace_en = false;
  general.pixel_size = t.weight.ddr_bpv == 1 ? 0 : 3;
  general.num_cmd_it = algorithm_id_ == 1 && t.no_blocks > t.weight.sync_buf_count
                           ? t.y_blocks * t.x_blocks
                           : 1;

  int status = 0;
  status |= section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section->configure(NPU_DMA_PARAM_BLOCK, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL, &general);
  return status;
}

int npu_kernel_conv_tnti::init_dma_bias() {
  const npu_conv_tnti_tiling& t = *tiling_;
  uint32_t bytes = (desc(NPU_DATA_BIAS).no + t.no_pad) * t.bias.tcm_bpv;
  if (configured(NPU_DATA_COEFF)) {
    // The coefficients travel in the same transfer, behind the biases.
    bytes += (desc(NPU_DATA_COEFF).no + t.no_pad) * t.coeff.tcm_bpv;
  }
  return init_1d_dma(NPU_DATA_BIAS, bytes, t.bias, 1);
}
