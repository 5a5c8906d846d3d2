#pragma once

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_ti_kernel.h"

// Average pooling: over the window taps, the products of the input values
// with a weight pattern (a 1 followed by zeros) accumulate; the activation
// applies the output requantisation the target derived for the window.
class OZM_NN_EXPORT npu_ti_kernel_avg_pool : public npu_ti_kernel {
 public:
  npu_ti_kernel_avg_pool(const std::string& name, npu_op_type op_type);

  // Writes the weight pattern into the layer's weight buffer (ni_lanes
  // bytes). Reads only what the selection fixed, so the data conversion may
  // call it while code generation runs; -4 before any selection.
  virtual int customize_weights(uint8_t* weights) const;

 protected:
  uint32_t get_kernel_tiling_size(int ni_slice) const override;
  int setup_data_layout(npu_data_layout_descriptor* layouts) override;
  int init_dma_weight() override;
  int init_dma_bias() override;
  int init_cal_weight_data_source() override;
  int init_cal_bias_data_source() override;
  int init_cal_weight_loader() override;
  int init_cal_bias_loader() override;
  int init_cal_data_operator() override;
  int activation_shift(int& shift) override;
};
