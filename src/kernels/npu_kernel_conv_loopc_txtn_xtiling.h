#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_conv_loopc_txtn.h"

// The image-major convolution tiled along x as well: output tiles of
// xout_slice columns (a multiple of 32) by yout_slice rows, whose input
// tiles overlap by the window. The producer stores every input row with
// its left and right padding in place, so the input DMA only cuts
// overlapping tiles out of padded rows and pads at the top and bottom.
class OZM_NN_EXPORT npu_kernel_conv_loopc_txtn_xtiling : public npu_kernel_conv_loopc_txtn {
 public:
  static constexpr int32_t kImplementationId = 5;

  explicit npu_kernel_conv_loopc_txtn_xtiling(const std::string& name);

  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  int init_dma_input() override;
  int setup_dma_layout_requirement() override;

  // 0 when the current tiling fits; -8 for a buffer past its TCM, -4 for
  // y padding the bands cannot split.
  int verify_param() const;

 private:
  int derive_tiling();
};
