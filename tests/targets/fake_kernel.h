#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kernels/npu_kernel.h"

// A candidate kernel whose tilings are a list the test writes: each tiling
// is named by the value of key 0 and is viable or not, with a fixed score.
// It records how often the search initialised it and what it was set to.
namespace target_test {

struct fake_tiling {
  uint32_t id;
  bool viable;
  npu_perf_data perf;  // preference, cycles, rank
};

class fake_kernel : public npu_kernel {
 public:
  fake_kernel(const std::string& name, int32_t implementation_id, std::vector<fake_tiling> tilings)
      : npu_kernel(name, NPU_OP_CONVOLUTION), tilings_(std::move(tilings)) {
    implementation_id_ = implementation_id;
    for (const fake_tiling& t : tilings_) {
      npu_param_value_set set;
      set.add_value(NPU_PARAM_XOUT_SLICE, t.id);
      set.add_value(NPU_PARAM_YOUT_SLICE, t.id + 1000);
      param_space_.push_back(set);
    }
  }

  ~fake_kernel() override {
    if (deleted != nullptr) {
      ++*deleted;
    }
  }

  int initialize(bool final) override {
    ++initialize_calls;
    final_calls += final ? 1 : 0;
    if (final && build_status != 0) {
      return build_status;
    }
    const fake_tiling* t = current();
    return t == nullptr || !t->viable ? -4 : 0;
  }
  int generate_acs(std::ostream& os) override {
    os << "acs of " << get_name();
    return 0;
  }
  npu_perf_data& get_perf(npu_mem_model&) override {
    ++perf_calls;
    perf_ = current()->perf;
    return perf_;
  }
  int accumulator_info(int& bits, float& scale) const override {
    bits = 32;
    scale = 1.0f;
    return 0;
  }
  int init_dma() override { return 0; }
  int init_cal() override { return 0; }

  // The layer key the tables look the kernel up by.
  void describe(uint32_t in_x, uint32_t out_x, uint32_t channels) {
    npu_tensor_descriptor in;
    in.x = in_x;
    in.y = in_x;
    in.ni = channels;
    in.no = 1;
    in.quant = NPU_QUANT_TF8;
    npu_tensor_descriptor out = in;
    out.x = out_x;
    out.y = out_x;
    npu_tensor_descriptor w = in;
    w.x = w.y = 3;
    w.no = channels;
    config_data(NPU_DATA_INPUT, in);
    config_data(NPU_DATA_OUTPUT, out);
    config_data(NPU_DATA_WEIGHT, w);
  }

  int initialize_calls = 0;
  int final_calls = 0;
  int perf_calls = 0;
  int build_status = 0;  // what initialize(true) returns, when not 0
  int* deleted = nullptr;  // counts the kernel's destruction

 private:
  const fake_tiling* current() const {
    for (const fake_tiling& t : tilings_) {
      if (t.id == get_param(NPU_PARAM_XOUT_SLICE)) {
        return &t;
      }
    }
    return nullptr;
  }

  std::vector<fake_tiling> tilings_;
};

inline npu_perf_data perf(uint32_t f0, uint32_t f1, uint32_t f2) {
  npu_perf_data p;
  p.preference = f0;
  p.cycles = f1;
  p.rank = f2;
  return p;
}

}  // namespace target_test
