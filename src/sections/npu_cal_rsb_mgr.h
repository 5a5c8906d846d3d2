#pragma once

#include <cstdint>

#include "sections/npu_cal_hw_block.h"
#include "graph/ozm_nn_export.h"

// Hands out the synchronisation resources of one compute-array program:
// every resource (RSB 0 to 10) has four RSS slots and four tags. The
// instruction generators also work on the flags directly.
class OZM_NN_EXPORT npu_cal_rsb_mgr {
 public:
  static constexpr int kRsbCount = 11;
  static constexpr int kSlots = 4;

  npu_cal_rsb_mgr();
  virtual ~npu_cal_rsb_mgr();

  // The RSB of the block and role, -1 for a pair that has none or when all
  // four RSS slots of that RSB are taken. Takes nothing.
  int getRsb(CAL_HW_BLOCK block, CAL_OPERAND_TYPE operand) const;
  // Takes the lowest free RSS slot (tag) of the RSB; -1 when all four are
  // taken or the RSB does not exist.
  int getRss(int rsb);
  int getTag(int rsb);
  // Marks the tag taken: 1 when it was free, 0 when it was taken already or
  // does not exist.
  int useTag(int rsb, int tag);
  // The block of the RSB, CAL_HW_NONE for an RSB that does not exist.
  int getHw(int rsb) const;

  bool rss_used[kRsbCount][kSlots];
  uint32_t tag_used[kRsbCount][kSlots];
};
