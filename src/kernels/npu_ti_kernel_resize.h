#pragma once

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_ti_kernel.h"

// Resizing by whole rates in x and y with interpolation weights: every
// output pixel is the weighted sum of a k_x x k_y window of input pixels.
// The weights are the target's, read from memory like any other item: one
// window per output phase, one per output pixel of a tile with
// align-corners, or a single value for a 1 x 1 input and window.
class OZM_NN_EXPORT npu_ti_kernel_resize : public npu_ti_kernel {
 public:
  explicit npu_ti_kernel_resize(const std::string& name);

  int get_op_info(npu_op_info& info) const override;
  virtual void configure_align_corners(bool flag);
  // 5 with align-corners, else all ones.
  virtual uint32_t get_loop_order() const;

  bool align_corners() const { return align_corners_; }
  bool single_pixel() const { return single_pixel_; }

 protected:
  // Rates, the computed extent and the TCM assignment, on every call; -4
  // for an input without extent or a cubic activation.
  int initialize_layer_params(ti_kernel_layer_param& layer) override;
  uint32_t get_kernel_tiling_size(int ni_slice) const override;
  int setup_data_layout(npu_data_layout_descriptor* layouts) override;
  int init_dma_input() override;
  int init_dma_weight() override;
  int init_dma_bias() override;
  int init_dma_output() override;
  int init_cal_input_data_source() override;
  int init_cal_weight_data_source() override;
  int init_cal_bias_data_source() override;
  int init_cal_input_loader() override;
  int init_cal_weight_loader() override;
  int init_cal_bias_loader() override;
  int init_cal_data_operator() override;
  int activation_shift(int& shift) override;
  int check_constraint() override;
  bool single_output_row() const override;

 private:
  bool align_corners_ = false;
  bool single_pixel_ = false;
};
