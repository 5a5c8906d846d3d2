#pragma once

#include <cstdint>

// The units a command-processor program drives. The value indexes a
// program's unit records and their configuration addresses; the five input
// channels are handled alike and differ only in their order.
enum npu_cpc_configure_type : uint32_t {
  NPU_CPC_DMA_INPUT = 0,
  NPU_CPC_DMA_WEIGHT = 1,
  NPU_CPC_DMA_BIAS = 2,
  NPU_CPC_DMA_COEFF = 3,
  NPU_CPC_DMA_INPUT2 = 4,
  NPU_CPC_DMA_OUTPUT = 5,
  NPU_CPC_CAL = 6,
  NPU_CPC_CUSTOM = 7,
};

// One unit that takes part in a layer's program.
struct npu_cpc_config_data {
  bool valid = false;
  // The hardware channel: for an input DMA the channel its section carries;
  // the kernels write 0 for the output DMA and the compute array.
  uint32_t channel = 0;
  // The name of the section that configures the unit, shown in the listing.
  // Borrowed: it points into that section's name, which the kernel keeps.
  const char* name = nullptr;
  // Started and waited for on its own before the other channels start.
  bool sync = false;
};
