// The tiling search of the per-channel and element-wise kernels, as the
// performance model runs it for every layer at prepare, on both hardware
// versions:
// - depthwise 3x3 convolution of 56 x 56 x 128, pad 1 (MAC16 and normal
//   candidates on hardware 2.0);
// - bilinear resize of 28 x 28 x 64 to 56 x 56;
// - element-wise addition of two 56 x 56 x 128 tensors.
//
// "param_space" enumerates the candidates; "search" also sets, checks and
// scores every one of them and picks the winner. Both report candidates
// per second. "memcpy_candidates" copies the parameter space's bytes, the
// least any pass over the candidates costs, so the ratio reads in one run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../tests/kernels/kernel_search_driver.h"
#include "../tests/kernels/ti_layer_fixture.h"
#include "kernels/npu_kernel_eltwise.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "sections/npu_hw.h"

namespace {

// Arguments: hardware version (1 or 2), kernel (0 depthwise, 1 resize, 2
// element-wise addition).
std::unique_ptr<npu_kernel> make_kernel(const benchmark::State& state) {
  npu_hw::init(state.range(0) == 2 ? NPU_VERSION_2_0 : NPU_VERSION_1_1, false);
  switch (state.range(1)) {
    case 0:
      return kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(
          kernel_test::ti_layer{56, 56, 128, 56, 56, 3, 3, 1, 1, NPU_QUANT_TF8, true}, "dw1");
    case 1:
      return kernel_test::make_ti<npu_ti_kernel_resize>(
          kernel_test::ti_layer{28, 28, 64, 56, 56, 2, 2}, "rs1");
    default: {
      auto k = std::make_unique<npu_kernel_eltwise>("add1", NPU_OP_ELEMENTWISE_ADD);
      k->config_data(NPU_DATA_INPUT, kernel_test::tensor(56, 56, 128, 1, NPU_QUANT_TF8, 3, 0.5));
      k->config_data(NPU_DATA_INPUT2, kernel_test::tensor(56, 56, 128, 1, NPU_QUANT_TF8, 5, 0.25));
      k->config_data(NPU_DATA_OUTPUT, kernel_test::tensor(56, 56, 128, 1, NPU_QUANT_TF8, 7, 1));
      k->set_coeff(1.0f, 1.0f);
      return k;
    }
  }
}

void BM_ParamSpace(benchmark::State& state) {
  auto kernel = make_kernel(state);
  size_t candidates = 0;
  for (auto _ : state) {
    const npu_param_space& space = kernel->get_param_space();
    candidates = space.size();
    benchmark::DoNotOptimize(space.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * candidates));
  state.counters["candidates"] = static_cast<double>(candidates);
}

void BM_Search(benchmark::State& state) {
  auto kernel = make_kernel(state);
  npu_mem_model mem;
  size_t candidates = 0;
  for (auto _ : state) {
    const kernel_test::search_result r = kernel_test::run_search(*kernel, mem);
    candidates = r.candidates;
    benchmark::DoNotOptimize(r.best);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * candidates));
  state.counters["candidates"] = static_cast<double>(candidates);
}

void BM_MemcpyCandidates(benchmark::State& state) {
  auto kernel = make_kernel(state);
  const npu_param_space space = kernel->get_param_space();
  std::vector<npu_param_value_set> copy(space.size());
  const size_t bytes = space.size() * sizeof(npu_param_value_set);
  for (auto _ : state) {
    std::memcpy(copy.data(), space.data(), bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * space.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int version : {1, 2}) {
    for (int kernel : {0, 1, 2}) b->Args({version, kernel});
  }
}

BENCHMARK(BM_ParamSpace)->Apply(Arguments);
BENCHMARK(BM_Search)->Apply(Arguments);
BENCHMARK(BM_MemcpyCandidates)->Apply(Arguments);

}  // namespace
