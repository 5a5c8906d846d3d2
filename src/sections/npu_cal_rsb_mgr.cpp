#include "sections/npu_cal_rsb_mgr.h"

namespace {

struct ResourceRow {
  int rsb;
  CAL_HW_BLOCK block;
  CAL_OPERAND_TYPE operand;
};

constexpr ResourceRow kResources[npu_cal_rsb_mgr::kRsbCount] = {
    {0, CAL_HW_SIGB, CAL_OPERAND_A},
    {1, CAL_HW_SIGB, CAL_OPERAND_B},
    {2, CAL_HW_SIGB, CAL_OPERAND_C},
    {3, CAL_HW_SIGB, CAL_OPERAND_OUTPUT},
    {4, CAL_HW_LOAD, CAL_OPERAND_A},
    {5, CAL_HW_LOAD, CAL_OPERAND_B},
    {6, CAL_HW_LOAD, CAL_OPERAND_C},
    {7, CAL_HW_CUB, CAL_OPERAND_NONE},
    {8, CAL_HW_NONLB, CAL_OPERAND_NONE},
    {9, CAL_HW_STORE, CAL_OPERAND_NONE},
    {10, CAL_HW_DMIB, CAL_OPERAND_NONE},
};

bool ValidRsb(int rsb) { return rsb >= 0 && rsb < npu_cal_rsb_mgr::kRsbCount; }

}  // namespace

npu_cal_rsb_mgr::npu_cal_rsb_mgr() : rss_used{}, tag_used{} {}

npu_cal_rsb_mgr::~npu_cal_rsb_mgr() = default;

int npu_cal_rsb_mgr::getRsb(CAL_HW_BLOCK block, CAL_OPERAND_TYPE operand) const {
  for (const ResourceRow& row : kResources) {
    if (row.block != block || row.operand != operand) continue;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (!rss_used[row.rsb][slot]) return row.rsb;
    }
    return -1;
  }
  return -1;
}

int npu_cal_rsb_mgr::getRss(int rsb) {
  if (!ValidRsb(rsb)) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!rss_used[rsb][slot]) {
      rss_used[rsb][slot] = true;
      return slot;
    }
  }
  return -1;
}

int npu_cal_rsb_mgr::getTag(int rsb) {
  if (!ValidRsb(rsb)) return -1;
  for (int t = 0; t < kSlots; ++t) {
    if (tag_used[rsb][t] == 0) {
      tag_used[rsb][t] = 1;
      return t;
    }
  }
  return -1;
}

int npu_cal_rsb_mgr::useTag(int rsb, int tag) {
  if (!ValidRsb(rsb) || tag < 0 || tag >= kSlots) return 0;
  if (tag_used[rsb][tag] != 0) return 0;
  tag_used[rsb][tag] = 1;
  return 1;
}

int npu_cal_rsb_mgr::getHw(int rsb) const {
  return ValidRsb(rsb) ? static_cast<int>(kResources[rsb].block) : static_cast<int>(CAL_HW_NONE);
}
