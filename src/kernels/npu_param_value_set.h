#pragma once

#include <cstdint>
#include <vector>

#include "kernels/npu_kernel_enums.h"

struct npu_param_value {
  uint32_t key;
  uint32_t value;
};

// One tiling candidate: at most one pair per tiling key, held inline so
// that a parameter space is one flat array of plain values and building a
// candidate allocates nothing.
class npu_param_value_set {
 public:
  static constexpr uint32_t capacity = npu_param_key_count;

  // Appends the pair; false (and nothing stored) once all slots are used.
  constexpr bool add_value(uint32_t key, uint32_t value) {
    if (count_ == capacity) {
      return false;
    }
    values_[count_++] = {key, value};
    return true;
  }
  void clear() { count_ = 0; }
  // Rewrites the value of the i-th pair (i below size()); its key stays.
  void set_value_at(uint32_t i, uint32_t value) { values_[i].value = value; }

  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const npu_param_value& operator[](uint32_t i) const { return values_[i]; }
  const npu_param_value* begin() const { return values_; }
  const npu_param_value* end() const { return values_ + count_; }

 private:
  npu_param_value values_[capacity] = {};
  uint32_t count_ = 0;
};

// A kernel's candidates in its own order.
using npu_param_space = std::vector<npu_param_value_set>;
