#include "kernels/npu_ti_kernel_avg_pool.h"

#include <cstring>

#include "kernels/npu_helper.h"

namespace {

constexpr uint32_t kWeightBytes = 32;

}  // namespace

npu_ti_kernel_avg_pool::npu_ti_kernel_avg_pool(const std::string& name, npu_op_type op_type)
    : npu_ti_kernel(name, op_type) {}

int npu_ti_kernel_avg_pool::customize_weights(uint8_t* weights) const {
  if (weights == nullptr || !conversion_.valid) {
    return -4;
  }
  std::memset(weights, 0, conversion_.ni_lanes);
  weights[0] = 1;
  return 0;
}

uint32_t npu_ti_kernel_avg_pool::get_kernel_tiling_size(int) const { return kWeightBytes; }

int npu_ti_kernel_avg_pool::setup_data_layout(npu_data_layout_descriptor* layouts) {
  const int status = npu_ti_kernel::setup_data_layout(layouts);
  npu_data_layout_descriptor w{};
  w.dim_count = 1;
  w.dims[0] = {NPU_DIM_X, kWeightBytes, 0, 0};
  set_layout(NPU_DATA_WEIGHT, w);
  return status;
}

int npu_ti_kernel_avg_pool::init_dma_weight() {
  return init_1d_dma(NPU_DATA_WEIGHT, kWeightBytes, layer_.data[NPU_DATA_WEIGHT], 1);
}

int npu_ti_kernel_avg_pool::init_dma_bias() { return 0; }

int npu_ti_kernel_avg_pool::init_cal_weight_data_source() {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  // The same 32 weights serve every tap of every pixel.
  npu_cal_data_source s = ti_source(
      NPU_CAL_SOURCE_KERNEL, NPU_DATA_WEIGHT,
      {{t.xout_blocks, 0},
       {t.yout, 0},
       {npu_helper::ceil_div(l.ni_aligned, l.ni_lanes) * t.xout_slice, 0},
       {l.k_y * l.k_x, 0}});
  s.iter_cnt_max = t.yout * ((l.k_y * l.k_x * l.ni_aligned) / l.ni_lanes) * t.xout_slice *
                   t.xout_blocks;
  s.iter_cnt_done_sync = 1;
  return configure_source(s);
}

int npu_ti_kernel_avg_pool::init_cal_bias_data_source() { return 0; }

int npu_ti_kernel_avg_pool::init_cal_weight_loader() {
  return configure_loader(NPU_CAL_SOURCE_KERNEL, 1);
}

int npu_ti_kernel_avg_pool::init_cal_bias_loader() { return 0; }

int npu_ti_kernel_avg_pool::init_cal_data_operator() {
  // mar at the first tap, miar at the others. A pool has no bias source
  // for the first tap's operand C to come from: the program could not be
  // built with one named.
  return configure_tap_operator({5, NPU_CAL_SOURCE_KERNEL, 5, false},
                                {6, NPU_CAL_SOURCE_KERNEL, 5, false});
}

int npu_ti_kernel_avg_pool::activation_shift(int& shift) {
  shift = 0;
  return 0;
}
