/*
 * Turns the average pool's program into a maximum by replacing its operator rows and making its
 * weight steps do nothing, while the empty bias steps and zero activation shift are inherited.
 */
#include "kernels/npu_ti_kernel_max_pool.h"

npu_ti_kernel_max_pool::npu_ti_kernel_max_pool(const std::string& name)
    : npu_ti_kernel_avg_pool(name, NPU_OP_MAX_POOL) {}

int npu_ti_kernel_max_pool::accumulator_info(int& bits, float& scale) const {
  if (!configured(NPU_DATA_INPUT)) {
    return -5;
  }
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  scale = static_cast<float>(in.delta);
  // The two 8-bit input formats report 16 accumulator bits; every other format reports 32.
  bits = in.quant == NPU_QUANT_QMN8 || in.quant == NPU_QUANT_TF8 ? 16 : 32;
  return 0;
}

int npu_ti_kernel_max_pool::initialize_layer_params(ti_kernel_layer_param& layer) {
  const int status = npu_ti_kernel::initialize_layer_params(layer);
  // Set after the base call, which fills num_macs.
  layer.ni_lanes = layer.num_macs;
  return status;
}

uint32_t npu_ti_kernel_max_pool::get_kernel_tiling_size(int) const { return 0; }

int npu_ti_kernel_max_pool::setup_data_layout(npu_data_layout_descriptor* layouts) {
  // Goes straight to npu_ti_kernel, bypassing the average pool's 32-byte weight layout, because no
  // weights are transferred.
  return npu_ti_kernel::setup_data_layout(layouts);
}

int npu_ti_kernel_max_pool::init_dma_weight() { return 0; }

int npu_ti_kernel_max_pool::init_cal_weight_data_source() { return 0; }

int npu_ti_kernel_max_pool::init_cal_input_loader() {
  return configure_loader(NPU_CAL_SOURCE_INPUT, 1);
}

int npu_ti_kernel_max_pool::init_cal_weight_loader() { return 0; }

int npu_ti_kernel_max_pool::init_cal_data_operator() {
  // maxl starts the maximum at the first tap, maxi keeps it at the others.
  return configure_tap_operator({1, 5, 5, false}, {0, 5, 5, false});
}
