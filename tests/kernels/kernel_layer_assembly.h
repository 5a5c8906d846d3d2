#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/npu_kernel.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section.h"
#include "sections/section_assembler_fixture.h"

// Hands every section a built kernel lends for its layer to the sections'
// assembler stand-in, in the order the blob assembler takes them.
namespace kernel_test {

inline section_test::assembled_chunk assemble_layer(npu_kernel& kernel, uint32_t alignment) {
  npu_bin_obj obj;
  kernel.get_npu_obj(obj);
  section_test::section_assembler_fixture assembler(alignment);
  if (obj.cal != nullptr) assembler.add(*obj.cal);
  for (npu_dma_section* dma : obj.dma) {
    if (dma != nullptr) assembler.add(*dma);
  }
  if (obj.cpc != nullptr) assembler.add(*obj.cpc);
  return assembler.assemble();
}

// The names of the sections a built kernel lends, CAL first.
inline std::vector<std::string> section_names(npu_kernel& kernel) {
  npu_bin_obj obj;
  kernel.get_npu_obj(obj);
  std::vector<std::string> names;
  if (obj.cal != nullptr) names.push_back(obj.cal->getName());
  for (npu_dma_section* dma : obj.dma) {
    if (dma != nullptr) names.push_back(dma->getName());
  }
  if (obj.cpc != nullptr) names.push_back(obj.cpc->getName());
  return names;
}

// One line per candidate: "key=value ..." in the set's order.
inline std::string param_listing(const npu_param_space& space) {
  std::ostringstream os;
  for (const npu_param_value_set& set : space) {
    for (uint32_t i = 0; i < set.size(); ++i) {
      os << (i ? " " : "") << set[i].key << "=" << set[i].value;
    }
    os << "\n";
  }
  return os.str();
}

}  // namespace kernel_test
