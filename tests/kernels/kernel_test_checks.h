#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_param_value_set.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section.h"
#include "sections/section_assembler_fixture.h"

// Checks the kernel tests share: what a parameter space offers for a key,
// the loops of a CAL data source, and a layer's sections through the
// assembler stand-in.
namespace kernel_test {

inline std::set<uint32_t> values_of(const npu_param_space& space, uint32_t key) {
  std::set<uint32_t> out;
  for (const npu_param_value_set& set : space) {
    for (const npu_param_value& p : set) {
      if (p.key == key) out.insert(p.value);
    }
  }
  return out;
}

struct loop_row {
  uint32_t cnt_max, stride;
};

inline void expect_loops(const npu_cal_data_source* s, const std::vector<loop_row>& rows) {
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->loop_count, static_cast<int32_t>(rows.size())) << s->type;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(s->loop[i].cnt_max, rows[i].cnt_max) << "source " << s->type << " loop " << i;
    EXPECT_EQ(s->loop[i].stride, rows[i].stride) << "source " << s->type << " loop " << i;
  }
}

// The CAL program, every DMA image and the CPC program of one layer, in
// the assembler's order.
inline section_test::assembled_chunk assemble_layer(const npu_bin_obj& obj, uint32_t alignment) {
  section_test::section_assembler_fixture assembler(alignment);
  assembler.add(*obj.cal);
  for (npu_dma_section* dma : obj.dma) {
    if (dma != nullptr) assembler.add(*dma);
  }
  assembler.add(*obj.cpc);
  return assembler.assemble();
}

// Derives the kernel's current tiling, places its items and builds its
// sections; the CAL section, null when any step failed.
inline npu_cal_section* build_cal(npu_kernel& k, uint32_t out_channels) {
  if (k.initialize(false) != 0) return nullptr;
  place(k, out_channels);
  npu_bin_obj obj;
  if (k.initialize(true) != 0 || k.get_npu_obj(obj) != 0) return nullptr;
  return obj.cal;
}

// Builds, with a fresh kernel from `make` for each, every candidate of the
// space that initialize(false) accepts, and hands its sections to the
// assembler stand-in; `built` counts them.
template <class Make>
void build_every_viable_candidate(Make make, uint32_t out_channels, uint32_t alignment,
                                  uint32_t& built) {
  built = 0;
  const npu_param_space space = make()->get_param_space();
  ASSERT_FALSE(space.empty());
  for (const npu_param_value_set& set : space) {
    auto k = make();
    apply(*k, set);
    if (k->initialize(false) != 0) continue;
    place(*k, out_channels);
    ASSERT_EQ(k->initialize(true), 0) << "candidate " << built;
    npu_bin_obj obj;
    ASSERT_EQ(k->get_npu_obj(obj), 0);
    const section_test::assembled_chunk chunk = assemble_layer(obj, alignment);
    ASSERT_TRUE(chunk.faults.empty()) << chunk.faults.front();
    ASSERT_EQ(chunk.status, 0);
    ++built;
  }
}

}  // namespace kernel_test
