#pragma once

#include "kernels/npu_kernel_enums.h"

class npu_cal_section;
class npu_dma_section;
class npu_cpc_section;
class npu_custom_cmd_section;

// The sections one layer hands to the blob assembler, borrowed from the
// kernel, which must outlive the assembly. Unused entries are null.
struct npu_bin_obj {
  npu_cal_section* cal = nullptr;
  npu_dma_section* dma[npu_data_type_count] = {};
  npu_cpc_section* cpc = nullptr;
  npu_custom_cmd_section* custom = nullptr;
};
