#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernels/npu_deconv_geometry.h"
#include "kernels/npu_kernel_conv_tnti.h"

// Base of the deconvolution kernels. The array has no transposed mode: a
// deconvolution of stride (sx, sy) runs as sx * sy stride-1 convolutions of
// the un-expanded input, one per output phase, each with a sub-kernel of
// kx / sx by ky / sy taps. The kernel's convolution stride stays 1, 1; the
// deconvolution stride, the sub-kernel and sub-tile sizes live in the
// geometry record. The kernel computes the whole result over its tile grid;
// the crop window says where the layer's output lies in it, and the output
// layout makes the rest padding.
class OZM_NN_EXPORT npu_kernel_deconv_tnti : public npu_kernel_conv_tnti {
 public:
  ~npu_kernel_deconv_tnti() override;

  // Keeps the deconvolution stride and sets the convolution stride to 1, 1.
  void configure_stride(uint32_t x, uint32_t y) override;
  int config_cropping_window(int32_t crop_x, int32_t crop_width, int32_t crop_y,
                             int32_t crop_height);
  const char* get_op_name() const override;
  uint32_t get_overlap(npu_data_type type, bool is_x) const override;

  // Declares the layouts: input and bias as a convolution, the output with
  // the crop window inside the tile grid, the weights phase by phase.
  int setup_dma_layout_requirement();
  // Whether blocks tiles of out_slice outputs at a deconvolution stride
  // read windows of sub_k taps larger than the leading and the trailing
  // padding, with the trailing padding below the DMA limit.
  static bool verify_dma_padding(uint32_t blocks, uint32_t out_slice, uint32_t stride,
                                 uint32_t pad_before, uint32_t in_size, uint32_t sub_k);

  const npu_deconv_geometry& get_geometry() const { return *geometry_; }

 protected:
  npu_kernel_deconv_tnti(const std::string& name, const char* op_name);

  edge_geometry get_edge_geometry() const override;
  void extend_input_tiling(npu_tiling_descriptor_i& td) const override;

  std::unique_ptr<npu_deconv_geometry> geometry_;
  std::string op_name_;
  int32_t crop_x_ = 0;
  int32_t crop_width_ = 0;
  int32_t crop_y_ = 0;
  int32_t crop_height_ = 0;
};
