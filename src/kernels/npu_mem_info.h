#pragma once

#include <cstdint>
#include <string>

// Where one item lives in the accelerator's address map. The symbol
// ("$_<buffer>[+<offset>]") is the relocatable form of `addr` that sections
// put into patch records.
struct npu_mem_info {
  uint32_t addr = 0;
  uint32_t channel_start = 0;
  uint32_t channel_count = 0;  // 0 when the storage has no channel dimension
  std::string addr_symbol;
  uint32_t meta_addr = 0;
  std::string meta_addr_symbol;
};
