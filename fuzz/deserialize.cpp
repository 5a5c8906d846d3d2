// Restoring a serialised prepared network from arbitrary bytes: every
// refusal is a code, never a read outside the buffer. A buffer that restores
// is loaded, executed once at the highest debug level (statistics of every
// layer, buffer dumps) and torn down again, so what a restored network
// carries reaches the execute path too; an execute whose work grows with
// anything but what the layouts address fails the run, and libFuzzer's
// memory limits turn an allocation sized from a stored count into a failure.
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_memory_layout.h"
#include "thread_affinity.h"
#include "zubrant_wyx_nn.h"

namespace {

// What the caller buffers of one execution may hold together, by what the
// records' layouts address. A network whose layouts address more is
// restored but not executed: the bound is the target's own.
constexpr uint64_t kMaxLayoutBytes = 32ull << 20;
constexpr int32_t kHighestDebugLevel = 5;

// One execute of buffers whose layouts address at most kMaxLayoutBytes
// touches about that much of the caller's memory and of the network's own
// buffers; an execute whose work grows with anything else (the size a
// buffer's record gives it, which may name far more room) raises the peak
// resident size by more than this, and fails the run.
constexpr uint64_t kMaxExecuteGrowth = 256ull << 20;

// One execution on caller buffers in plain memory with the network's own
// layouts. They carry a buffer id no compiled network uses, so the
// execution converts them into and out of the network's own buffers
// instead of taking them for device buffers that fit.
constexpr uint32_t kCallerBufferId = 0xFFFFFFFDu;

uint64_t peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

void execute_once(uint32_t graph_id) {
    wyx_graph_context* ctx = graph_id_table_lookup(graph_id);
    if (ctx == nullptr || ctx->network == nullptr) return;
    const wyx_network_info& info = ctx->network_info;
    const uint32_t inputs = info.num_inputs, outputs = info.num_outputs;
    std::vector<_wyx_buffer_v2_t> records(static_cast<size_t>(inputs) + outputs);
    std::vector<uint64_t> sizes;
    uint64_t addressed = 0;
    for (uint32_t i = 0; i < inputs + outputs; ++i) {
        records[i] = i < inputs ? info.inputs[i] : info.outputs[i - inputs];
        wyx_memory_layout layout;
        if (get_memory_layout(records[i].desc, layout) == WYX_LAYOUT_INVALID) std::abort();
        sizes.push_back(std::max(layout.span, layout.total_bytes));
        addressed += sizes.back();
        if (addressed > kMaxLayoutBytes) return;
    }
    // The caller's buffers hold what the layouts address, not the room the
    // network's records may name.
    std::vector<std::unique_ptr<uint8_t[]>> memory;
    for (size_t i = 0; i < records.size(); ++i) {
        _wyx_buffer_v2_t& r = records[i];
        const uint32_t size = static_cast<uint32_t>(sizes[i]);
        memory.emplace_back(new uint8_t[size == 0 ? 1 : size]());
        r.mem = wyx_memory_record{};
        r.mem.size = size;
        r.mem.cpu_addr = memory.back().get();
        r.flags = 0;
        r.desc.buffer_id = kCallerBufferId;
    }
    wyx_batch_buffers batch{records.data(), records.data() + inputs};
    zubrant_wyx_nn_set_debug_level(graph_id, kHighestDebugLevel);
    const uint64_t before = peak_resident_bytes();
    wyx_controller_execute_network_batch(ctx->network, info.num_layers, 1, inputs, outputs, &batch, nullptr);
    const uint64_t grown = peak_resident_bytes() - before;
    zubrant_wyx_nn_set_debug_level(graph_id, 0);
    if (grown > kMaxExecuteGrowth) {
        std::fprintf(stderr, "an execute of layouts addressing %llu bytes raised the peak resident size by %llu\n",
                     static_cast<unsigned long long>(addressed), static_cast<unsigned long long>(grown));
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One graph stays open for the whole run: the last teardown of a process
  // closes the remote-call library, and libFuzzer would then clear the
  // coverage counters of the unloaded (instrumented) library.
  static uint32_t keeper = 0;
  const thread_affinity affinity;
  if (zubrant_wyx_nn_init(&keeper) == 0) {
    std::atexit([] { zubrant_wyx_nn_teardown(keeper); });
  }
  affinity.restore_all();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  uint32_t graph_id = 0;
  if (zubrant_wyx_nn_deserialize(data, static_cast<uint32_t>(size), &graph_id) == 0) {
    execute_once(graph_id);
    zubrant_wyx_nn_teardown(graph_id);
  }
  return 0;
}
