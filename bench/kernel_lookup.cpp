// Kernel choice for the layers of MobileNet v1 at 224 x 224, as the target
// stage makes it at prepare: the layer's candidate kernels are made and
// configured, then the performance model answers either from the built-in
// table ("hit", one stored tiling set and checked) or by the full search
// over every tiling of every candidate ("search", the tables disabled).
// Both report layers per second; "key_lookup" is the table lookup alone,
// the floor under any hit. The network forms include making the candidate
// kernels, which both ways pay; the per-layer forms, which take the layer's
// index in the network, time the model's answer alone.

#include <benchmark/benchmark.h>

#include <vector>

#include "../tools/npu_lut_candidates.h"
#include "../tools/npu_lut_layers.h"
#include "graph/npu_log.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw.h"
#include "targets/npu_hash_table.h"
#include "targets/npu_perf_model_lut.h"

namespace {

std::vector<npu_op_info> mobilenet_layers() {
  std::vector<npu_lut::layer> layers;
  npu_lut::mobilenet_v1(layers, 224);
  std::vector<npu_op_info> out;
  for (const npu_lut::layer& l : layers) {
    const npu_op_info info = npu_lut::op_info_of(l, npu_lut::kQuantVariants[0]);
    if (!npu_lut::candidates(info).empty()) {
      out.push_back(info);
    }
  }
  return out;
}

// One layer's kernel choice; the candidate count keeps the work observable.
uint32_t choose(npu_perf_model_lut& model, const npu_op_info& info) {
  std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(info);
  model.reset();
  for (const std::unique_ptr<npu_kernel>& k : kernels) {
    model.register_kernel(*k);
  }
  model.run(false, -1);
  const uint32_t count = model.get_candidate_count();
  model.reset();
  return count;
}

struct setup {
  explicit setup(uint32_t lut_mode) {
    npu_hw::init(NPU_VERSION_2_0, false);
    npu_log::get_singleton()->set_level(0);
    model.init();
    model.enable_lut(lut_mode);
  }
  npu_mem_model mem;
  npu_perf_model_lut model{mem};
  std::vector<npu_op_info> layers = mobilenet_layers();
};

void run_network(benchmark::State& state, uint32_t lut_mode) {
  setup s(lut_mode);
  uint64_t candidates = 0;
  for (auto _ : state) {
    for (const npu_op_info& info : s.layers) {
      candidates += choose(s.model, info);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.layers.size()));
  state.counters["candidates_per_network"] =
      static_cast<double>(candidates) / static_cast<double>(state.iterations());
}

// The model's answer alone: the layer's candidates are made once, as the
// target makes them before it asks.
void run_layer(benchmark::State& state, uint32_t lut_mode) {
  setup s(lut_mode);
  const npu_op_info& info = s.layers[static_cast<size_t>(state.range(0))];
  std::vector<std::unique_ptr<npu_kernel>> kernels = npu_lut::candidates(info);
  uint32_t candidates = 0;
  for (auto _ : state) {
    s.model.reset();
    for (const std::unique_ptr<npu_kernel>& k : kernels) {
      s.model.register_kernel(*k);
    }
    s.model.run(false, -1);
    candidates = s.model.get_candidate_count();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["candidates"] = candidates;
}

void BM_NetworkHit(benchmark::State& state) { run_network(state, npu_perf_model_lut::lut_global_only); }
void BM_NetworkSearch(benchmark::State& state) { run_network(state, npu_perf_model_lut::lut_none); }
void BM_LayerHit(benchmark::State& state) { run_layer(state, npu_perf_model_lut::lut_global_only); }
void BM_LayerSearch(benchmark::State& state) { run_layer(state, npu_perf_model_lut::lut_none); }

void BM_KeyLookup(benchmark::State& state) {
  setup s(npu_perf_model_lut::lut_global_only);
  npu_hash_table table;
  table.init(false);
  for (auto _ : state) {
    for (const npu_op_info& info : s.layers) {
      benchmark::DoNotOptimize(table.get_value(npu_hash_key(info)));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.layers.size()));
}

void layer_args(benchmark::internal::Benchmark* b) {
  const size_t n = mobilenet_layers().size();
  for (size_t i = 0; i < n; ++i) {
    b->Arg(static_cast<int64_t>(i));
  }
}

BENCHMARK(BM_NetworkHit);
BENCHMARK(BM_NetworkSearch);
BENCHMARK(BM_KeyLookup);
BENCHMARK(BM_LayerHit)->ArgName("layer")->Apply(layer_args);
BENCHMARK(BM_LayerSearch)->ArgName("layer")->Apply(layer_args);

}  // namespace
