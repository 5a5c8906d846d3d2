#pragma once

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_ti_kernel_avg_pool.h"

// Maximum pooling: a running maximum over the window taps. The weight item
// carries only the window; nothing is read for it.
class OZM_NN_EXPORT npu_ti_kernel_max_pool : public npu_ti_kernel_avg_pool {
 public:
  explicit npu_ti_kernel_max_pool(const std::string& name);

  // The accumulator unit is the input's scale.
  int accumulator_info(int& bits, float& scale) const override;

 protected:
  int initialize_layer_params(ti_kernel_layer_param& layer) override;
  uint32_t get_kernel_tiling_size(int ni_slice) const override;
  int setup_data_layout(npu_data_layout_descriptor* layouts) override;
  int init_dma_weight() override;
  int init_cal_weight_data_source() override;
  int init_cal_input_loader() override;
  int init_cal_weight_loader() override;
  int init_cal_data_operator() override;
};
