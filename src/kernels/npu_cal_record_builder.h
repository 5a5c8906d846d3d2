#pragma once

#include <cstdint>
#include <initializer_list>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_activation_descriptor.h"
#include "kernels/npu_data_descriptor_i.h"
#include "kernels/npu_tensor_descriptor.h"
#include "sections/npu_cal_records.h"

// The compute-array records that the element-wise and per-channel kernels
// fill the same way: sources from an item's on-chip view, predicates on the
// main source's loops, one-entry loaders and the activation entry.
class OZM_NN_EXPORT npu_cal_record_builder {
 public:
  // All of `loops` meet `condition` (then negated when `neg`).
  static npu_cal_ins_predicate predicate(bool neg, uint32_t condition,
                                         std::initializer_list<uint32_t> loops);

  // A source of `type` over the item's TCM buffer, cycled and synchronised
  // as its on-chip view says, with the item's signedness and quantisation;
  // loops outermost first. Iteration counts and the reset loop are the
  // caller's; the reset loop starts as "none".
  static npu_cal_data_source source(npu_cal_source_type type, const npu_data_descriptor_i& d,
                                    const npu_tensor_descriptor& item,
                                    std::initializer_list<npu_cal_loop> loops);

  // A stride that wraps around the item's TCM: modulo 65536 on hardware
  // 1.1, modulo the TCM's size on 2.0 (no TCM above 2: unchanged).
  static uint32_t wrap(uint64_t stride, int32_t tcm);

  // One loader of `source` with a single entry.
  static npu_cal_data_loader loader(uint32_t source, uint32_t kind, int32_t tag = -1,
                                    const npu_cal_ins_predicate& when = {});

  // The activation entry of `code` (a CAL activation code) from the layer's
  // activation record: requantisation by m, p and k + k_shift, or, for the
  // cubic code, the approximation's conditioning words (its five
  // parameters numbered from zero) and tables.
  static npu_cal_activation_entry activation_entry(uint32_t code,
                                                   const npu_activation_descriptor& act,
                                                   uint32_t k_shift);
};
