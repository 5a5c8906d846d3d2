// Prepare's compile of the bundled network, from the appended node list
// to the written blob (conversion into the graph model, every compiler
// stage through data conversion and code generation), on both hardware
// versions: "bundled" is the network as the tools build it, "doubled" the
// same network with its middle layers twice. Compile time should grow no
// faster than the layers do; both report layers per second, and
// "memcpy_blob" copies the bundled blob's bytes, the least any pass over
// the result costs, so the ratios read in one run.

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

void bundled(benchmark::State& state) { compile(state, 1); }
void doubled(benchmark::State& state) { compile(state, 2); }

void memcpy_blob(benchmark::State& state) {
    const bundled_compile::result r = bundled_compile::compile(static_cast<uint32_t>(state.range(0)));
    std::vector<uint8_t> copy(r.blob.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), r.blob.data(), r.blob.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(r.blob.size()));
}

BENCHMARK(bundled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(doubled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_blob)->Arg(0)->Arg(1);

}  // namespace
