// The tiling search of the loop-B convolution kernel, as the performance
// model runs it for every layer at prepare: a 3x3 convolution of
// 56 x 56 x 128 to 56 x 56 x 128, pad 1, stride 1, on both hardware
// versions.
//
// "param_space" enumerates the candidates; "search" also sets, checks and
// scores every one of them and picks the winner. Both report candidates
// per second. "memcpy_candidates" copies the parameter space's bytes, the
// least any pass over the candidates costs, so the ratio reads in one run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/kernels/conv_layer_fixture.h"
#include "../tests/kernels/kernel_search_driver.h"
#include "sections/npu_hw.h"

namespace {

const kernel_test::conv_layer kLayer{56, 56, 128, 56, 56, 128, 3, 3, 1, 1};

npu_version version_of(const benchmark::State& state) {
  return state.range(0) == 2 ? NPU_VERSION_2_0 : NPU_VERSION_1_1;
}

void BM_ParamSpace(benchmark::State& state) {
  npu_hw::init(version_of(state), false);
  auto kernel = kernel_test::make_loopb(kLayer);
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
  npu_hw::init(version_of(state), false);
  auto kernel = kernel_test::make_loopb(kLayer);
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
  npu_hw::init(version_of(state), false);
  auto kernel = kernel_test::make_loopb(kLayer);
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

BENCHMARK(BM_ParamSpace)->ArgName("hw")->Arg(1)->Arg(2);
BENCHMARK(BM_Search)->ArgName("hw")->Arg(1)->Arg(2);
BENCHMARK(BM_MemcpyCandidates)->ArgName("hw")->Arg(1)->Arg(2);

}  // namespace
