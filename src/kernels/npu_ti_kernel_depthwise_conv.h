#pragma once

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_ti_kernel.h"

// Depthwise convolution: one window of weights per channel and a 32-bit
// bias per channel; the output is written in rounds of whole output
// buffers. The only family member that can use MAC16 mode.
class OZM_NN_EXPORT npu_ti_kernel_depthwise_conv : public npu_ti_kernel {
 public:
  explicit npu_ti_kernel_depthwise_conv(const std::string& name);

  // Adds the two dilations to the quantisation word (bits 56 to 63 and 48
  // to 55).
  int get_op_info(npu_op_info& info) const override;

  // The range of the layer's 32-bit bias codes, from the target before the
  // search. A mode outside MAC16 scales them by its lanes in 32-bit words,
  // so a tiling in such a mode is no candidate when a scaled code would
  // leave 32 bits: the search then takes a MAC16 tiling where one exists.
  void configure_bias_codes(int32_t lowest, int32_t highest);
  // The factor a mode outside MAC16 scales the biases by, its lanes: 16
  // with 16-bit data, 32 with 8-bit.
  uint32_t scaled_lanes() const;
  // Whether a 32-bit bias code scaled by `lanes` still fits 32 bits.
  static bool scaled_bias_fits(int32_t code, int64_t lanes);

  // Refuses (-4) a tiling outside MAC16 mode whose scaled biases would not
  // fit; otherwise the per-channel kernel's.
  int initialize(bool final) override;

  // Outside MAC16 mode scales every one of the ni_aligned 32-bit biases in
  // place by the lane count the activation shifts back out. -4, and the
  // buffer unchanged, when a scaled bias leaves 32 bits or before any
  // selection. Reads only what the selection fixed, so the data conversion
  // may call it while code generation runs.
  virtual int customize_biases(uint8_t* biases) const;

 protected:
  uint32_t get_kernel_tiling_size(int ni_slice) const override;
  int init_dma_weight() override;
  int init_dma_bias() override;
  int init_cal_weight_data_source() override;
  int init_cal_bias_data_source() override;
  int init_cal_weight_loader() override;
  int init_cal_bias_loader() override;
  int init_cal_data_operator() override;
  int activation_shift(int& shift) override;

 private:
  int32_t lowest_bias_ = 0;
  int32_t highest_bias_ = 0;
};
