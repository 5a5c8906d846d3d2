#pragma once

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_mem_tensor_desc.h"

// One memory transfer as a kernel's time-based scoring describes it.
struct npu_mem_transaction {
  uint32_t entry_mem_id = 0;
  uint32_t ddr_bpv = 0;       // element size in external memory
  uint32_t elements = 0;      // shape of the transferred block
  uint32_t tcm_bpv = 0;       // element size in TCM
  uint32_t buffer_count = 0;  // TCM buffers
  uint32_t exit_mem_id = 0;
  npu_mem_tensor_spec exit_spec{};  // the data's form where it leaves
  uint32_t words_a = 0;  // transfer words the rate converter reads
  uint32_t words_b = 0;
};

// The memory-timing model handed to every kernel's get_perf. No kernel in
// use consults it: each scores its tilings from its own byte counts.
class OZM_NN_EXPORT npu_mem_model {
 public:
  virtual ~npu_mem_model();
  virtual double get_time(const npu_mem_transaction& transaction);
  int init_model(const std::string& description);
};
