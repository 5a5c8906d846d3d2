#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/npu_custom_kernel.h"

// A depth-to-space layer as the custom target configures it: input and
// output items, their block tensors, two parameters; then memory planning
// with the given buffer addresses.
namespace kernel_test {

// A record of 40 + 4 * 3 bytes: three dimensions, no layout entries.
inline npu_custom_tensor block_tensor(uint32_t id) {
  npu_custom_tensor t;
  t.id = id;
  t.valid = true;
  t.type = 1;
  t.shape = {7, 5, 40};
  t.quant_type = 3;
  t.mem_size = 7 * 5 * 64;
  return t;
}

inline void place_item(npu_kernel& k, npu_data_type type, uint32_t addr, const std::string& symbol) {
  npu_mem_info m;
  m.addr = addr;
  m.addr_symbol = symbol;
  k.config_data_mem_info(type, m);
}

// Returns the kernel before its final initialize; expectations on the
// configuration steps are the caller's (a failed step leaves a status).
inline std::unique_ptr<npu_custom_kernel> custom_layer(const std::string& input_symbol = "$_5+64",
                                                       const std::string& output_symbol = "$_6",
                                                       int* status = nullptr) {
  auto k = std::make_unique<npu_custom_kernel>("d2s", 0x15);
  const npu_quantization_type q = NPU_QUANT_TF8;
  k->config_data(NPU_DATA_INPUT, tensor(7, 5, 40, 1, q, 0, 1.0));
  k->config_data(NPU_DATA_OUTPUT, tensor(14, 10, 10, 1, q, 0, 1.0));
  k->setup_data_layout();
  int rc = k->configure_tensor(NPU_DATA_INPUT, block_tensor(3));
  rc |= k->configure_tensor(NPU_DATA_OUTPUT, block_tensor(4));
  rc |= k->configure_op_params({2, 1});
  if (status != nullptr) *status = rc;
  place_item(*k, NPU_DATA_INPUT, 0x1000, input_symbol);
  place_item(*k, NPU_DATA_OUTPUT, 0x2000, output_symbol);
  return k;
}

}  // namespace kernel_test
