#include "sections/npu_cal_ins_predicate.h"

namespace {

// Status-bit pattern a condition expects, and the mask bits it flips to make
// those bits take part in the test; indexed by condition code.
constexpr uint32_t kCode[npu_cal_loop_condition::kConditionCount] = {1, 2, 0, 0, 3};
constexpr uint32_t kMask[npu_cal_loop_condition::kConditionCount] = {1, 2, 1, 2, 3};

bool SameCondition(const npu_cal_loop_condition& a, const npu_cal_loop_condition& b) {
  return a.loop == b.loop && a.condition == b.condition;
}

}  // namespace

bool is_complimentary(const npu_cal_loop_condition& a, const npu_cal_loop_condition& b) {
  if (a.loop != b.loop) return false;
  const uint32_t x = a.condition;
  const uint32_t y = b.condition;
  return (x == 0 && y == 2) || (x == 2 && y == 0) || (x == 1 && y == 3) || (x == 3 && y == 1);
}

int npu_cal_ins_predicate::get_control_mask_code(int loop_count, uint32_t& code,
                                                 uint32_t& mask) const {
  code = 0;
  mask = 0xFFFFFFFFu;
  if (count == 0) return 0;
  if (count > kMaxConditions || loop_count < 0 ||
      loop_count > static_cast<int>(kMaxConditions)) {
    return -4;
  }
  const uint32_t n = static_cast<uint32_t>(loop_count);
  const uint32_t padded = (n + 3) / 4 * 4;
  uint32_t c = 0;
  uint32_t m = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < count; ++i) {
    const npu_cal_loop_condition& cond = conditions[i];
    // A loop at or beyond the count has no place in the words.
    if (cond.loop >= n || cond.condition >= npu_cal_loop_condition::kConditionCount) return -4;
    const uint32_t p = padded - n + cond.loop;
    const uint32_t shift = 8 * (p / 4) + 2 * (3 - p % 4);
    c |= kCode[cond.condition] << shift;
    m ^= kMask[cond.condition] << shift;
  }
  code = c;
  mask = m;
  return 0;
}

bool npu_cal_ins_predicate::compare(const npu_cal_ins_predicate& other) const {
  if (neg != other.neg || count != other.count || count > kMaxConditions) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!SameCondition(conditions[i], other.conditions[i])) return false;
  }
  return true;
}

bool npu_cal_ins_predicate::combine(const npu_cal_ins_predicate& other,
                                    npu_cal_ins_predicate& out) const {
  if (count != other.count || count > kMaxConditions) return false;
  if (compare(other)) {
    out = other;
    return true;
  }
  uint32_t equal[kMaxConditions];
  uint32_t equal_count = 0;
  uint32_t differing = 0;
  uint32_t last_difference = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const npu_cal_loop_condition& a = conditions[i];
    const npu_cal_loop_condition& b = other.conditions[i];
    if (a.loop != b.loop) return false;
    if (a.condition == b.condition) {
      equal[equal_count++] = i;
    } else {
      ++differing;
      last_difference = i;
    }
  }
  if (differing == 0) {
    // Only the negation differs: one of the two always runs.
    out = npu_cal_ins_predicate{};
    return true;
  }
  if (differing == 1 && is_complimentary(conditions[last_difference],
                                         other.conditions[last_difference])) {
    npu_cal_ins_predicate merged{};
    merged.neg = neg;
    merged.count = equal_count;
    for (uint32_t i = 0; i < equal_count; ++i) merged.conditions[i] = conditions[equal[i]];
    out = merged;
    return true;
  }
  return false;
}
