// Memory planning of the bundled networks: the time to plan each one, with
// the planned intermediate peak beside the lower bound (the largest total
// of live activation bytes at one step) as counters. The physical reference
// is a copy of the planned bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/support/planning_networks.h"

namespace {

void BM_PlanNetwork(benchmark::State& state) {
    const std::vector<planning_test::network> nets = planning_test::bundled_networks();
    const planning_test::network& net = nets[static_cast<size_t>(state.range(0))];
    planning_test::harness h(net);
    uint32_t peak = 0;
    for (auto _ : state) {
        peak = h.plan();
        benchmark::DoNotOptimize(peak);
    }
    const double bound = static_cast<double>(h.lower_bound());
    state.SetLabel(net.name);
    state.counters["peak"] = peak;
    state.counters["bound"] = bound;
    state.counters["peak_per_bound"] = bound == 0 ? 0 : peak / bound;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(net.layers.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * peak);
}
BENCHMARK(BM_PlanNetwork)->DenseRange(0, 3);

// Copying as many bytes as the plan places.
void BM_CopyPlannedBytes(benchmark::State& state) {
    const std::vector<planning_test::network> nets = planning_test::bundled_networks();
    planning_test::harness h(nets[static_cast<size_t>(state.range(0))]);
    const uint32_t peak = h.plan();
    std::vector<uint8_t> from(peak, 1), to(peak);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), peak);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * peak);
}
BENCHMARK(BM_CopyPlannedBytes)->DenseRange(0, 3);

}  // namespace
