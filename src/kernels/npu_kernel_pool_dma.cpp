// The pool kernel's DMA sections: the input tiles, the weights, biases or
// slopes by op, and the output tiles.
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_pool.h"
#include "sections/npu_hw.h"

namespace {

// A weight or bias block moved as one tile per channel block.
npu_tiling_descriptor_i block_tiling(uint32_t ni_slice, uint32_t y_blocks, uint32_t ni_blocks) {
  npu_tiling_descriptor_i t{};
  t.xin_slice = 1;
  t.yin_slice = 1;
  t.ni_slice = ni_slice;
  t.x_blocks = 1;
  t.y_blocks = y_blocks;
  t.ni_blocks = ni_blocks;
  t.no_blocks = 1;
  return t;
}

}  // namespace

int npu_kernel_pool::init_dma() {
  const tile& t = tile_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const bool one_pixel = input_1x1();

  npu_tiling_descriptor_i in{};
  in.xin_slice = t.xin;
  in.yin_slice = t.yin;
  in.xout_slice = xq_;
  in.yout_slice = yq_;
  in.ni_slice = t.ni_slice;
  in.x_blocks = x_blocks_;
  in.y_blocks = t.yin_block;
  in.ni_blocks = ni_blocks_;
  in.no_blocks = 1;
  in.ni_group = ni_group_;
  const uint32_t in_mode = layout(NPU_DATA_INPUT).dim_count == 3 ? 3 : 4;
  int status = init_dma_input_cfg(NPU_DATA_INPUT, input_desc_, 2, 1, in, true, in_mode, false);
  if (status != 0) {
    return status;
  }

  // The weight and slope steps all run; any failure among them is returned
  // before the output is built.
  status = 0;
  switch (get_op_type()) {
    case NPU_OP_AVERAGE_POOL:
      status |= init_1d_dma(NPU_DATA_WEIGHT, 32, weight_desc_, 1);
      break;
    case NPU_OP_DEPTHWISE:
      status |= init_dma_input_cfg(NPU_DATA_WEIGHT, weight_desc_, 2, 1,
                                   block_tiling(w.x * t.ni_slice * w.y, 1, ni_blocks_), false, 3,
                                   false);
      if (bias()) {
        status |= init_1d_dma(NPU_DATA_BIAS, bias_desc_.ddr_bpv * ni_total_, bias_desc_, 1);
      }
      break;
    case NPU_OP_SCALING:
      status |= init_dma_scaling_weight();
      break;
    default:
      break;
  }
  if (coeff() && !bias()) {
    status |= init_1d_dma(NPU_DATA_COEFF, coeff_desc_.ddr_bpv * ni_total_, coeff_desc_, 1);
  }
  if (status != 0) {
    return status;
  }

  npu_tiling_descriptor_i out{};
  out.xin_slice = t.xin;
  out.yin_slice = t.yin;
  out.xout_slice = t.xout_slice;
  out.yout_slice = one_pixel ? 1 : yo_;
  out.ni_slice = t.ni_slice;
  out.x_blocks = x_blocks_;
  out.y_blocks = one_pixel ? y_blocks_ * yo_ : y_blocks_;
  out.ni_blocks = ni_blocks_;
  out.no_blocks = 1;
  out.ni_group = ni_group_;
  return init_dma_output_cfg(output_desc_, 2, 1, out, false, 4);
}

int npu_kernel_pool::init_dma_scaling_weight() {
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t k = w.x * w.y;
  if (per_tile_weight_layout() && k != 1) {
    return init_dma_input_cfg(
        NPU_DATA_WEIGHT, weight_desc_, 2, 1,
        block_tiling(scaling_weight_bytes_, x_blocks_ * y_blocks_, ni_blocks_), false, 3, false);
  }
  // One weight window per output phase, fetched once and kept: the channel
  // does not synchronise with the compute array.
  weight_desc_.enable_sync = false;
  uint64_t bytes = uint64_t{weight_desc_.ddr_bpv} * k;
  if (k != 1) {
    bytes *= uint64_t{upsample_x_} * upsample_y_;
  }
  return init_1d_dma(NPU_DATA_WEIGHT, npu_helper::round_up(bytes, npu_hw::DMA_WORD_SIZE), weight_desc_, 1);
}
