#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"

// One test on one loop of the main data source. Each loop reports two status
// bits per iteration: bit 0 on its first, bit 1 on its last iteration.
struct npu_cal_loop_condition {
  enum : uint32_t {
    kFirst = 0,
    kLast = 1,
    kNotFirst = 2,
    kNotLast = 3,
    kFirstAndLast = 4,
    kConditionCount = 5,
  };

  uint32_t loop;       // index in the main source's loop list, 0 = outermost
  uint32_t condition;  // one of the codes above
};

// True when both test the same loop with complementary codes (first / not
// the first, last / not the last); first-and-last has no complement.
OZM_NN_EXPORT bool is_complimentary(const npu_cal_loop_condition& a,
                                    const npu_cal_loop_condition& b);

// The condition under which an instruction executes: all of the first
// `count` conditions hold (then negated when `neg`); no condition means
// always.
struct OZM_NN_EXPORT npu_cal_ins_predicate {
  static constexpr uint32_t kMaxConditions = 16;

  bool neg;
  uint32_t count;
  npu_cal_loop_condition conditions[kMaxConditions];

  // The op_ctrl_code and op_ctrl_mask words for a main source of loop_count
  // loops: every loop owns two adjacent bits, the loop list padded at its
  // front to a multiple of four. 0; -4 (code 0, mask all ones) for a count
  // above 16, a loop count outside 0 to 16, a condition on a loop at or
  // beyond loop_count, or an unknown condition code.
  int get_control_mask_code(int loop_count, uint32_t& code, uint32_t& mask) const;
  // Same negation and the same first `count` conditions.
  bool compare(const npu_cal_ins_predicate& other) const;
  // The predicate under which at least one of the two runs, when there is one
  // this form can express: equal ones give `other`, a predicate and its
  // negation give "always", two that differ only in one complementary
  // condition give the conditions they share.
  bool combine(const npu_cal_ins_predicate& other, npu_cal_ins_predicate& out) const;
};
