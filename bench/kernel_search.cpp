// The tiling search of the channel-major convolution kernels, as the
// performance model runs it for every layer at prepare, on both hardware
// versions:
// - loop B on a 3x3 convolution of 56 x 56 x 128 to 56 x 56 x 128, pad 1;
// - loop C on the same layer and on a wide one, 1x1 of 56 x 56 x 512 to
//   56 x 56 x 512 with x-tiling, whose channel-slice loop over 512
//   channels gives the largest parameter spaces;
// - the pool and scaling kernel on a 3x3 max pool at stride 2 of
//   112 x 112 x 64 to 56 x 56, a 3x3 depthwise convolution of
//   56 x 56 x 128 with padding 1 and a bias (its search runs a second,
//   strict pass) and nearest-neighbour upsampling of 56 x 56 x 64 to
//   112 x 112;
// - the per-channel kernels on a 3x3 depthwise convolution of
//   56 x 56 x 128 with padding 1 (MAC16 and normal candidates on hardware
//   2.0) and a bilinear resize of 28 x 28 x 64 to 56 x 56, and the
//   element-wise kernel on an addition of two 56 x 56 x 128 tensors;
// - a per-channel 2x2 max pool whose declared output is 1.28e9 pixels wide
//   over a 16 x 16 x 32 input (a fuzzed op list's shape): no candidate,
//   found in steps bounded by the TCMs ("steps"), not by the width.
//
// "param_space" enumerates the candidates; "search" also sets, checks and
// scores every one of them and picks the winner. Both report candidates
// per second. "memcpy_candidates" copies the parameter space's bytes, the
// least any pass over the candidates costs, so the ratio reads in one run.
//
// "model" is one layer's choice as a convolution target makes it at
// prepare: a loop-B and a loop-C kernel made and configured afresh,
// registered with the performance model, searched in full and the winner
// taken, every candidate's storage included. Its layers are the two above
// with the weights a per-channel network has at prepare, 16-bit codes
// between 8-bit maps (the form the performance tables do not hold, so
// every such layer is searched): 0 the 3x3 layer, 1 the wide 1x1 one, and
// 2 a 3x3 convolution of 14 x 14 x 256 to 14 x 14 x 256, pad 1, as the
// deeper layers of a residual network have. It reports viable candidates
// per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../tests/kernels/conv_layer_fixture.h"
#include "../tests/kernels/kernel_search_driver.h"
#include "../tests/kernels/pool_layer_fixture.h"
#include "../tests/kernels/ti_layer_fixture.h"
#include "graph/npu_log.h"
#include "kernels/npu_kernel_eltwise.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "sections/npu_hw.h"
#include "targets/npu_perf_model.h"
#include "targets/npu_perf_result.h"

namespace {

const kernel_test::conv_layer kLayer{56, 56, 128, 56, 56, 128, 3, 3, 1, 1};
const kernel_test::conv_layer kWideLayer{56, 56, 512, 56, 56, 512, 1, 1, 1, 0};
const kernel_test::pool_layer kPoolLayers[] = {
    {NPU_OP_MAX_POOL, 112, 112, 64, 56, 56, 3, 3, 2, 0},
    {NPU_OP_DEPTHWISE, 56, 56, 128, 56, 56, 3, 3, 1, 1, true},
    {NPU_OP_SCALING, 56, 56, 64, 112, 112, 1, 1, 1, 0},
};
constexpr int kFirstPoolKernel = 3;
constexpr int kFirstTiKernel = 6;

// 6 depthwise and 7 resize of the per-channel family, 8 element-wise
// addition, 9 the far too wide max pool.
std::unique_ptr<npu_kernel> make_ti_or_eltwise(int64_t kernel) {
  switch (kernel) {
    case 9:
      return kernel_test::make_ti<npu_ti_kernel_max_pool>(
          kernel_test::ti_layer{16, 16, 32, 1280000000u, 8, 2, 2, 2}, "p1");
    case 6:
      return kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(
          kernel_test::ti_layer{56, 56, 128, 56, 56, 3, 3, 1, 1, NPU_QUANT_TF8, true}, "dw1");
    case 7:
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

// Arguments: hardware version (1 or 2), kernel (0 loop B on the layer, 1
// loop C on the layer, 2 loop C on the wide layer, 3 to 5 the pool kernel
// on its three layers, 6 to 9 the per-channel and element-wise kernels).
std::unique_ptr<npu_kernel> make_kernel(const benchmark::State& state) {
  npu_hw::init(state.range(0) == 2 ? NPU_VERSION_2_0 : NPU_VERSION_1_1, false);
  // The selection searches with the kernels' messages silenced.
  npu_log::get_singleton()->set_level(0);
  if (state.range(1) >= kFirstTiKernel) {
    return make_ti_or_eltwise(state.range(1));
  }
  if (state.range(1) >= kFirstPoolKernel) {
    return kernel_test::make_pool(kPoolLayers[state.range(1) - kFirstPoolKernel]);
  }
  switch (state.range(1)) {
    case 0:
      return kernel_test::make_loopb(kLayer);
    case 1:
      return kernel_test::make_loopc(kLayer);
    default: {
      auto k = kernel_test::make_loopc(kWideLayer);
      k->enable_xtiling(true);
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
  state.counters["steps"] = static_cast<double>(kernel->search_steps());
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

const kernel_test::conv_layer kModelLayers[] = {
    kLayer,
    kWideLayer,
    {14, 14, 256, 14, 14, 256, 3, 3, 1, 1},
};

// The layer's loop-B or loop-C kernel with 16-bit weight codes.
template <class Kernel>
std::unique_ptr<npu_kernel> make_per_channel(const kernel_test::conv_layer& l) {
  auto k = kernel_test::make_kernel<Kernel>(l);
  k->config_data(NPU_DATA_WEIGHT,
                 kernel_test::tensor(l.k_x, l.k_y, l.in_ni, l.out_no, NPU_QUANT_TF16, 0, 0.25));
  return k;
}

// Arguments: hardware version (1 or 2), layer (of kModelLayers).
void BM_Model(benchmark::State& state) {
  npu_hw::init(state.range(0) == 2 ? NPU_VERSION_2_0 : NPU_VERSION_1_1, false);
  npu_log::get_singleton()->set_level(0);
  const kernel_test::conv_layer& layer = kModelLayers[state.range(1)];
  npu_mem_model mem;
  npu_perf_model model(mem);
  model.init();
  uint32_t viable = 0;
  for (auto _ : state) {
    std::unique_ptr<npu_kernel> kernels[] = {
        make_per_channel<npu_kernel_conv_loopb_tnti>(layer),
        make_per_channel<npu_kernel_conv_loopc_tnti_kxky>(layer),
    };
    for (const std::unique_ptr<npu_kernel>& k : kernels) model.register_kernel(*k);
    model.run(false, -1);
    viable = model.get_candidate_count();
    const npu_perf_result* best = model.get_best(-1);
    benchmark::DoNotOptimize(best);
    model.reset();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * viable));
  state.counters["viable"] = static_cast<double>(viable);
}

void model_layers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"hw", "layer"});
  for (int hw : {1, 2}) {
    for (int layer : {0, 1, 2}) b->Args({hw, layer});
  }
}

void kernels(benchmark::internal::Benchmark* b) {
  b->ArgNames({"hw", "kernel"});
  for (int hw : {1, 2}) {
    for (int kernel : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) b->Args({hw, kernel});
  }
}

BENCHMARK(BM_ParamSpace)->Apply(kernels);
BENCHMARK(BM_Search)->Apply(kernels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyCandidates)->Apply(kernels);
BENCHMARK(BM_Model)->Apply(model_layers)->Unit(benchmark::kMicrosecond);

}  // namespace
