// Prepare of the bundled network: "prepare_bundled" and "prepare_doubled"
// time zubrant_wyx_nn_prepare through the graph API on the simulated device
// (conversion, partition check, compile, load), the network as the tools
// build it and the same network with its middle layers twice;
// "compile_bundled" and "compile_doubled" time the compile alone (graph
// creation, conversion and every compiler stage) on both hardware
// versions. Prepare should grow no faster than the layers do: the doubled
// form may cost at most 2.2 times the bundled one. All report layers per
// second; "memcpy_blob" copies the bundled blob's bytes, the least any pass
// over the result costs, so the ratios read in one run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/compiler/bundled_compile_fixture.h"

namespace {

void compile(benchmark::State& state, uint32_t repeats) {
    const uint32_t hw_v2 = static_cast<uint32_t>(state.range(0));
    uint32_t layers = 0;
    for (auto _ : state) {
        const bundled_compile::result r = bundled_compile::compile(hw_v2, repeats);
        if (!r.built || r.blob.empty()) {
            state.SkipWithError("the bundled network did not compile");
            return;
        }
        layers = r.layers;
        benchmark::DoNotOptimize(r.blob.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * layers);
    state.counters["layers"] = layers;
}

void compile_bundled(benchmark::State& state) { compile(state, 1); }
void compile_doubled(benchmark::State& state) { compile(state, 2); }

// Graph creation, appending and teardown stay outside the timed part.
void prepare(benchmark::State& state, uint32_t repeats) {
    const uint32_t layers = static_cast<uint32_t>(bundled::layers(repeats).size());
    for (auto _ : state) {
        state.PauseTiming();
        uint32_t graph = 0;
        const bool built = zubrant_wyx_nn_init(&graph) == 0 &&
                           zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0) == 0 &&
                           append_bundled_network(graph, [](const char*, int rc) { return rc; }, true, repeats) == 0;
        state.ResumeTiming();
        const int prepared = built ? zubrant_wyx_nn_prepare(graph) : -1;
        state.PauseTiming();
        zubrant_wyx_nn_teardown(graph);
        state.ResumeTiming();
        if (prepared != 0) {
            state.SkipWithError("the bundled network did not prepare");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * layers);
    state.counters["layers"] = layers;
}

void prepare_bundled(benchmark::State& state) { prepare(state, 1); }
void prepare_doubled(benchmark::State& state) { prepare(state, 2); }

void memcpy_blob(benchmark::State& state) {
    const bundled_compile::result r = bundled_compile::compile(static_cast<uint32_t>(state.range(0)));
    std::vector<uint8_t> copy(r.blob.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), r.blob.data(), r.blob.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(r.blob.size()));
}

BENCHMARK(prepare_bundled)->Unit(benchmark::kMillisecond);
BENCHMARK(prepare_doubled)->Unit(benchmark::kMillisecond);
BENCHMARK(compile_bundled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(compile_doubled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_blob)->Arg(0)->Arg(1);

}  // namespace
