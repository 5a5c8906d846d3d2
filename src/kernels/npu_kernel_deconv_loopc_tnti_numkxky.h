#pragma once

#include <cstdint>
#include <string>

#include "kernels/npu_kernel_deconv_tnti_loop.h"

// Loop-C deconvolution with the kernel cut into one weight slice per y
// phase: every y phase is accumulated separately, and the phases of a tile
// are written into the output buffer in their final row order, so the
// ordinary output DMA writes the tile.
class OZM_NN_EXPORT npu_kernel_deconv_loopc_tnti_numkxky : public npu_kernel_deconv_tnti_loop {
 public:
  static constexpr int32_t kImplementationId = npu_deconv_loopc_numkxky_traits.implementation_id;
  static constexpr uint32_t kAlgorithmId = npu_deconv_loopc_numkxky_traits.algorithm_id;

  explicit npu_kernel_deconv_loopc_tnti_numkxky(const std::string& name)
      : npu_kernel_deconv_tnti_loop(name, npu_deconv_loopc_numkxky_traits) {}

 protected:
  int derive_tiling(bool final) override;
  int init_cal_data_source() override;
};
