#include "kernels/npu_kernel_deconv_tnti.h"

#include <algorithm>

#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

// Padding after a window of `size` at `offset` inside `extent` elements; in
// 64 bits, so a window reaching past the grid leaves none instead of a
// wrapped huge pad.
uint32_t pad_after(uint64_t extent, int32_t offset, int32_t size) {
  const int64_t rest = static_cast<int64_t>(extent) - std::max(offset, 0) - std::max(size, 0);
  return static_cast<uint32_t>(std::max<int64_t>(rest, 0));
}

}  // namespace

npu_kernel_deconv_tnti::npu_kernel_deconv_tnti(const std::string& name, const char* op_name)
    : npu_kernel_conv_tnti(name, NPU_OP_DECONV),
      geometry_(std::make_unique<npu_deconv_geometry>()),
      op_name_(op_name) {}

npu_kernel_deconv_tnti::~npu_kernel_deconv_tnti() = default;

void npu_kernel_deconv_tnti::configure_stride(uint32_t x, uint32_t y) {
  geometry_->stride_x = x;
  geometry_->stride_y = y;
  npu_kernel_conv_tnti::configure_stride(1, 1);
}

int npu_kernel_deconv_tnti::config_cropping_window(int32_t crop_x, int32_t crop_width,
                                                   int32_t crop_y, int32_t crop_height) {
  crop_x_ = crop_x;
  crop_width_ = crop_width;
  crop_y_ = crop_y;
  crop_height_ = crop_height;
  return 0;
}

const char* npu_kernel_deconv_tnti::get_op_name() const { return op_name_.c_str(); }

uint32_t npu_kernel_deconv_tnti::get_overlap(npu_data_type type, bool is_x) const {
  if (type != NPU_DATA_INPUT || !configured(NPU_DATA_WEIGHT)) {
    return 0;
  }
  const uint32_t window = is_x ? geometry_->sub_kx : geometry_->sub_ky;
  const uint32_t stride = is_x ? stride_x_ : stride_y_;
  // In u32, as the kernel base's: minus the gap when the stride steps past
  // the window.
  return window - stride;
}

npu_kernel_conv_tnti::edge_geometry npu_kernel_deconv_tnti::get_edge_geometry() const {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  // Loop B with the weights cut into y-phase slices holds one phase's rows
  // per output buffer.
  const uint32_t rows = algorithm_id_ == 2 && t.ky_blocks >= 2 ? g.sub_yout_slice : t.yout_slice;
  return {g.sub_kx, g.sub_ky, g.sub_xout_slice, g.sub_yout_slice, rows, false};
}

void npu_kernel_deconv_tnti::extend_input_tiling(npu_tiling_descriptor_i& td) const {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  td.reserved[0] = 0;
  td.reserved[1] = g.sub_kx;
  td.reserved[2] = g.sub_ky;
  td.reserved[3] = g.sub_xout_slice;
  td.reserved[4] = g.sub_yout_slice;
  switch (algorithm_id_) {
    case 1:
      td.cmd_iterations_deconv = 1;
      break;
    case 2:
      td.cmd_iterations_deconv = t.kx_blocks * t.no_blocks * t.ky_blocks;
      break;
    case 3:
      td.cmd_iterations_deconv = t.no_blocks;
      break;
    default:
      td.cmd_iterations_deconv = 0;
  }
}

bool npu_kernel_deconv_tnti::verify_dma_padding(uint32_t blocks, uint32_t out_slice,
                                                uint32_t stride, uint32_t pad_before,
                                                uint32_t in_size, uint32_t sub_k) {
  const uint64_t sub = stride == 0 ? 0 : out_slice / stride;
  const int64_t trailing = std::max<int64_t>(
      int64_t{sub_k} + static_cast<int64_t>(sub * blocks) - pad_before - in_size - 1, 0);
  const int64_t window = int64_t{sub_k} + static_cast<int64_t>(sub) - 1;
  return trailing <= npu_hw::DMA_PADDING_LIMIT && window > int64_t{pad_before} &&
         window > trailing;
}

int npu_kernel_deconv_tnti::setup_dma_layout_requirement() {
  // Input and bias as a convolution; the output and weight layouts below
  // replace the convolution's.
  const bool output_given = layout_configured(NPU_DATA_OUTPUT);
  npu_kernel_conv_tnti::setup_dma_layout_requirement();
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  if (!output_given) {
    npu_data_layout_descriptor& l = mutable_layout(NPU_DATA_OUTPUT);
    layout_dims(l)
        .dim(NPU_DIM_NI, t.channel_group)
        .dim(NPU_DIM_X, static_cast<uint32_t>(std::max(crop_width_, 0)))
        .dim(NPU_DIM_NI, t.channel_group == 0 ? 0 : t.no_blocks * t.no_slice / t.channel_group)
        .dim(NPU_DIM_Y, static_cast<uint32_t>(std::max(crop_height_, 0)));
    l.dims[1].pad_before = static_cast<uint32_t>(std::max(crop_x_, 0));
    l.dims[1].pad_after = pad_after(uint64_t{t.x_blocks} * t.xout_slice, crop_x_, crop_width_);
    l.dims[3].pad_before = static_cast<uint32_t>(std::max(crop_y_, 0));
    l.dims[3].pad_after = pad_after(uint64_t{t.y_blocks} * t.yout_slice, crop_y_, crop_height_);
  }
  // Each phase's sub-kernel is a block of no_slice x num_macs weights; the
  // phases along x come next, then along y. A y stride of 3 or more sits
  // one dimension further out, behind a unit x dimension.
  const bool near_y = g.stride_y <= 2;
  layout_dims(mutable_layout(NPU_DATA_WEIGHT))
      .dim(NPU_DIM_NI, t.num_macs)
      .dim(NPU_DIM_NO, t.no_slice)
      .dim(NPU_DIM_X, g.sub_kx)
      .dim(NPU_DIM_Y, g.sub_ky)
      .dim(NPU_DIM_NI, npu_helper::ceil_div(t.ni_slice, t.num_macs))
      .dim(NPU_DIM_X, g.stride_x)
      .dim(NPU_DIM_Y, near_y ? g.stride_y : 1)
      .dim(NPU_DIM_X, 1)
      .dim(NPU_DIM_Y, near_y ? 1 : g.stride_y)
      .dim(NPU_DIM_NI, t.ni_blocks)
      .dim(NPU_DIM_NO, t.no_blocks);
  return 0;
}
