#pragma once

#include <cstdint>

// One item's on-chip side as the DMA builders see it.
struct npu_data_descriptor_i {
  int32_t tcm = 0;             // TCM id
  uint32_t tcm_bpv = 0;        // bytes per value in TCM
  uint32_t tcm_addr = 0;       // TCM byte address
  uint32_t ddr_bpv = 0;        // bytes per value in external memory
  bool enable_sync = false;    // synchronises with the compute array
  uint32_t sync_buf_count = 0; // TCM buffers cycled
};
