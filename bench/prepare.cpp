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
//
// "prepare_corpus/<network>/<hw11|hw20>" prepares every network of the test
// corpus (tests/support/network_corpus.h) through the graph API on that
// version of the simulated device, its records appended outside the timed
// part, and reports the prepare's wall time, the blob and serialised sizes,
// the device memory the loaded network holds (blob, network data and
// intermediates), and the peak heap of the prepare: the most bytes that
// operator new had handed out and not yet taken back at any moment of the
// prepare, beyond what was out when it began (this program replaces the
// global operator new and delete to count them, and counts the tensor
// storage mapped on its own with them; the few C allocations of
// the runtime are not counted, nor are device buffers, which are counted
// apart). The per-channel networks stand beside their per-tensor twins.
//
// What prepare holds of a network's weights at once is counted in units
// of the weight bytes appended ("weight_bytes"): the graph's own copy of
// the caller's records, made at append (one), what the heap holds beyond
// it at its peak ("heap_per_weight_byte", which also holds the compile's
// other data), and the network data on the device
// ("network_data_per_weight_byte", the converted weights and biases).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../tests/compiler/bundled_compile_fixture.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "graph/ozm_nn_storage_memory.h"
#include "platform/sim_npu_device.h"
#include "support/network_corpus.h"

namespace {

// Bytes operator new has handed out and not taken back, and the most there
// have been since the last reset.
std::atomic<int64_t> g_heap{0};
std::atomic<int64_t> g_heap_peak{0};

void held(int64_t bytes) {
    const int64_t now = g_heap.fetch_add(bytes) + bytes;
    int64_t peak = g_heap_peak.load();
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
    }
}

void* counted(void* p) {
    if (p != nullptr) {
        held(static_cast<int64_t>(malloc_usable_size(p)));
    }
    return p;
}

// Tensor storage of megabytes is mapped on its own rather than taken from
// operator new; it is counted with the heap all the same.
const bool kStorageCounted = [] {
    ozm_nn_storage_memory::set_observer(held);
    return true;
}();

// Out of line: inlined into the replaced operator delete, the compiler would
// take its free for a mismatch with the operator new it also sees.
[[gnu::noinline]] void uncounted(void* p) {
    if (p != nullptr) {
        g_heap.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}

void* allocate(std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }

void* allocate_aligned(std::size_t n, std::align_val_t a) {
    const std::size_t alignment = static_cast<std::size_t>(a);
    const std::size_t rounded = (n + alignment - 1) / alignment * alignment;
    return counted(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded));
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    void* p = allocate_aligned(n, a);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate_aligned(n, a);
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { uncounted(p); }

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

struct hardware {
    const char* name;
    uint32_t version;  // as the simulated device reports it
};
constexpr hardware kVersions[] = {{"hw11", 0x10010000u}, {"hw20", 0x20010000u}};

void prepare_corpus(benchmark::State& state, const corpus_network& network, const hardware& hw) {
    sim_npu_config config;
    config.hw_version = hw.version;
    sim_npu_device::instance().reset(config);
    // The records are made once; each graph appends copies of them.
    const std::unique_ptr<network_builder> records = build_network(network);
    double blob = 0, serialized = 0, device = 0, network_data = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uint32_t graph = 0;
        const bool built = zubrant_wyx_nn_init(&graph) == 0 &&
                           zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0) == 0 &&
                           records->append_to(graph) == 0;
        const int64_t base = g_heap.load();
        g_heap_peak.store(base);
        state.ResumeTiming();
        const int prepared = built ? zubrant_wyx_nn_prepare(graph) : -1;
        state.PauseTiming();
        peak = static_cast<double>(g_heap_peak.load() - base);
        uint32_t size = 0;
        const wyx_graph_context* ctx = graph_id_table_lookup(graph);
        if (prepared == 0 && ctx != nullptr && zubrant_wyx_nn_serialize_size(graph, &size) == 0) {
            const wyx_network_info& info = ctx->network_info;
            blob = info.blob.size;
            serialized = size;
            device = static_cast<double>(info.blob.size) + info.network_data.size + info.intermediates.size;
            network_data = info.network_data.size;
        }
        zubrant_wyx_nn_teardown(graph);
        state.ResumeTiming();
        if (prepared != 0) {
            state.SkipWithError("the network did not prepare");
            break;
        }
    }
    sim_npu_device::instance().reset();
    state.counters["layers"] = network.layer_count(&hw == &kVersions[0] ? 0 : 1);
    state.counters["blob_bytes"] = blob;
    state.counters["serialized_bytes"] = serialized;
    state.counters["device_bytes"] = device;
    state.counters["peak_heap_bytes"] = peak;
    const double weights = static_cast<double>(records->weight_bytes());
    state.counters["weight_bytes"] = weights;
    state.counters["heap_per_weight_byte"] = weights > 0 ? peak / weights : 0.0;
    state.counters["network_data_per_weight_byte"] = weights > 0 ? network_data / weights : 0.0;
}

// Every corpus network that prepares, on both versions, the versions of one
// network side by side. Time is wall time; CPU time is every thread's, so
// the compile's stage threads and workers are in it.
const bool kCorpusRegistered = [] {
    for (const corpus_network& n : network_corpus()) {
        for (const hardware& hw : kVersions) {
            if (!n.prepares_on(&hw == &kVersions[0] ? 0 : 1)) {
                continue;  // nothing to time: prepare refuses it
            }
            benchmark::RegisterBenchmark((std::string("prepare_corpus/") + n.name + "/" + hw.name).c_str(),
                                         [&n, &hw](benchmark::State& state) { prepare_corpus(state, n, hw); })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        }
    }
    return true;
}();

BENCHMARK(prepare_bundled)->Unit(benchmark::kMillisecond);
BENCHMARK(prepare_doubled)->Unit(benchmark::kMillisecond);
BENCHMARK(compile_bundled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(compile_doubled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_blob)->Arg(0)->Arg(1);

}  // namespace
