// The runtime's own cost of one execute on the simulated device: the call,
// the hand-off to an execute thread, the driver request and the way back,
// with one small input and output and a device that answers at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <memory>

#include "../tests/runtime/network_fixture.h"
#include "platform/sim_npu_device.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_load.h"

namespace {

constexpr uint32_t kBytes = 64;

// A loaded network of one input and one output of kBytes, with caller
// buffers in device memory that match the network's descriptors.
class loaded_network {
 public:
  explicit loaded_network(uint32_t groups) {
    sim_npu_device::instance().reset();
    wyx_controller_network_init(&ctx_);
    net_ = std::make_unique<test_network>(ctx_, kBytes, 0x00020001, 1);
    loaded_ = wyx_controller_load_network(ctx_, &net_->info, groups, 1, 0) == 0;
    caller_[0] = test_network::record(test_network::kInput, kBytes);
    caller_[1] = test_network::record(test_network::kOutput, kBytes);
    wyx_controller_alloc_buffer(ctx_, &caller_[0], test_network::kInput, WYX_ALLOC_KEEP_DESC);
    wyx_controller_alloc_buffer(ctx_, &caller_[1], test_network::kOutput, WYX_ALLOC_KEEP_DESC);
  }

  ~loaded_network() {
    wyx_controller_free_buffer(ctx_, &caller_[0]);
    wyx_controller_free_buffer(ctx_, &caller_[1]);
    wyx_controller_unload_network(ctx_);
    net_.reset();
    wyx_controller_network_deinit(ctx_);
  }

  bool ok() const { return loaded_; }

  uint32_t execute() {
    const wyx_batch_buffers batch{&caller_[0], &caller_[1]};
    return wyx_controller_execute_network_batch(ctx_, 1, 1, 1, 1, &batch, nullptr);
  }

 private:
  wyx_network_context* ctx_ = nullptr;
  std::unique_ptr<test_network> net_;
  _wyx_buffer_v2_t caller_[2];
  bool loaded_ = false;
};

void run_execute(benchmark::State& state, uint32_t groups) {
  loaded_network net(groups);
  if (!net.ok()) {
    state.SkipWithError("network did not load");
    return;
  }
  for (auto _ : state)
    if (net.execute() != 0) {
      state.SkipWithError("execute failed");
      break;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBytes);
}

void BM_ExecutePreallocatedGroups(benchmark::State& state) { run_execute(state, 1); }
void BM_ExecuteWithoutGroups(benchmark::State& state) { run_execute(state, 0); }

// The physical reference: the same bytes copied in and out.
void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kBytes);
    std::memcpy(a.data(), b.data(), kBytes);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBytes);
}

BENCHMARK(BM_ExecutePreallocatedGroups)->UseRealTime();
BENCHMARK(BM_ExecuteWithoutGroups)->UseRealTime();
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
