// The runtime's own cost of one execute on the simulated device: the call,
// the hand-off to an execute thread, the driver request and the way back,
// with a device that answers at once.
//
// The physical reference of a hand-off is a bare condition-variable
// ping-pong between two threads (BM_HandOffPingPong: one iteration is there
// and back). BM_ExecuteBesideHandOff runs one execute and one ping-pong in
// every iteration, so that both see the same machine, and reports both
// times and their ratio ("ratio": execute over hand-off). With inputs and
// outputs that need converting, BM_ConvertingExecuteBesideHandOff reports
// the execute's time less the time the same two conversions take on one
// core ("overhead_us"), and that over the hand-off.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/runtime/network_fixture.h"
#include "../tests/runtime/wyx_test_buffer.h"
#include "platform/sim_npu_device.h"
#include "runtime/wyx_convert_job.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_load.h"

namespace {

constexpr uint32_t kBytes = 64;
constexpr uint32_t kImageBytes = 224 * 224 * 3;

// A loaded network of one input and one output of `bytes` unsigned 8-bit
// elements. Its caller buffers are in device memory and match the network's
// descriptors, or, when `converting`, are float buffers in plain memory.
class loaded_network {
 public:
  loaded_network(uint32_t groups, uint32_t bytes, bool converting) {
    sim_npu_device::instance().reset();
    wyx_controller_network_init(&ctx_);
    net_ = std::make_unique<test_network>(ctx_, bytes, 0x00020001, 1);
    loaded_ = wyx_controller_load_network(ctx_, &net_->info, groups, 1, 0) == 0;
    if (converting) {
      for (int k = 0; k < 2; ++k) {
        plain_[k] = std::make_unique<test_buffer>(4, WYX_QUANT_FLOAT, test_extent{1}, test_extent{1},
                                                  test_extent{bytes}, 0.0f, 255.0f);
        plain_[k]->rec.desc.buffer_id = k == 0 ? test_network::kInput : test_network::kOutput;
        caller_[k] = plain_[k]->rec;
      }
      return;
    }
    caller_[0] = test_network::record(test_network::kInput, bytes);
    caller_[1] = test_network::record(test_network::kOutput, bytes);
    wyx_controller_alloc_buffer(ctx_, &caller_[0], test_network::kInput, WYX_ALLOC_KEEP_DESC);
    wyx_controller_alloc_buffer(ctx_, &caller_[1], test_network::kOutput, WYX_ALLOC_KEEP_DESC);
    device_memory_ = true;
  }

  ~loaded_network() {
    if (device_memory_) {
      wyx_controller_free_buffer(ctx_, &caller_[0]);
      wyx_controller_free_buffer(ctx_, &caller_[1]);
    }
    wyx_controller_unload_network(ctx_);
    net_.reset();
    wyx_controller_network_deinit(ctx_);
  }

  loaded_network(const loaded_network&) = delete;
  loaded_network& operator=(const loaded_network&) = delete;

  bool ok() const { return loaded_; }

  uint32_t execute() {
    const wyx_batch_buffers batch{&caller_[0], &caller_[1]};
    return wyx_controller_execute_network_batch(ctx_, 1, 1, 1, 1, &batch, nullptr);
  }

 private:
  wyx_network_context* ctx_ = nullptr;
  std::unique_ptr<test_network> net_;
  std::unique_ptr<test_buffer> plain_[2];
  _wyx_buffer_v2_t caller_[2];
  bool loaded_ = false;
  bool device_memory_ = false;
};

// Two threads handing a turn back and forth under one mutex and condition
// variable: the least a hand-off to another thread and back can cost.
class ping_pong {
 public:
  ping_pong() : partner_([this] { serve(); }) {}

  ~ping_pong() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    turn_changed_.notify_all();
    partner_.join();
  }

  ping_pong(const ping_pong&) = delete;
  ping_pong& operator=(const ping_pong&) = delete;

  void round_trip() {
    std::unique_lock<std::mutex> lock(mutex_);
    partners_turn_ = true;
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [this] { return !partners_turn_; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      turn_changed_.wait(lock, [this] { return partners_turn_ || stop_; });
      if (stop_) return;
      partners_turn_ = false;
      turn_changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable turn_changed_;
  bool partners_turn_ = false;
  bool stop_ = false;
  std::thread partner_;  // last: starts once the state above exists
};

using steady = std::chrono::steady_clock;

double ns_since(steady::time_point start) {
  return std::chrono::duration<double, std::nano>(steady::now() - start).count();
}

void run_execute(benchmark::State& state, uint32_t groups) {
  loaded_network net(groups, kBytes, false);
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

void BM_HandOffPingPong(benchmark::State& state) {
  ping_pong pp;
  for (auto _ : state) pp.round_trip();
}

void report(benchmark::State& state, double execute_ns, double hand_off_ns, double overhead_ns) {
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["execute_us"] = execute_ns / n / 1e3;
  state.counters["hand_off_us"] = hand_off_ns / n / 1e3;
  state.counters["overhead_us"] = overhead_ns / n / 1e3;
  state.counters["ratio"] = overhead_ns / hand_off_ns;
}

void BM_ExecuteBesideHandOff(benchmark::State& state) {
  loaded_network net(1, kBytes, false);
  ping_pong pp;
  if (!net.ok()) {
    state.SkipWithError("network did not load");
    return;
  }
  double execute_ns = 0, hand_off_ns = 0;
  for (auto _ : state) {
    const steady::time_point start = steady::now();
    if (net.execute() != 0) {
      state.SkipWithError("execute failed");
      break;
    }
    execute_ns += ns_since(start);
    const steady::time_point turn = steady::now();
    pp.round_trip();
    hand_off_ns += ns_since(turn);
  }
  report(state, execute_ns, hand_off_ns, execute_ns);
}

// One core's conversion of a float image into the network's 8-bit input
// and of its 8-bit output back, as the execute thread would do them alone.
class image_conversions {
 public:
  image_conversions()
      : real_in_(4, WYX_QUANT_FLOAT, {1}, {1}, {kImageBytes}, 0.0f, 255.0f),
        codes_(4, WYX_QUANT_TF8, {1}, {1}, {kImageBytes}, 0.0f, 255.0f),
        real_out_(4, WYX_QUANT_FLOAT, {1}, {1}, {kImageBytes}, 0.0f, 255.0f) {}

  void run() {
    convert(real_in_, codes_);
    convert(codes_, real_out_);
  }

 private:
  static void convert(const test_buffer& from, test_buffer& to) {
    wyx_convert_job job;
    wyx_convert_next next = wyx_convert_next::nothing;
    wyx_convert_prepare(from.rec, to.rec, 1, job, next);
    if (next != wyx_convert_next::nothing) wyx_convert_run_share(job, 0, 1);
  }

  test_buffer real_in_, codes_, real_out_;
};

void BM_ConvertingExecuteBesideHandOff(benchmark::State& state) {
  loaded_network net(1, kImageBytes, true);
  ping_pong pp;
  image_conversions alone;
  if (!net.ok()) {
    state.SkipWithError("network did not load");
    return;
  }
  double execute_ns = 0, hand_off_ns = 0, convert_ns = 0;
  for (auto _ : state) {
    steady::time_point start = steady::now();
    if (net.execute() != 0) {
      state.SkipWithError("execute failed");
      break;
    }
    execute_ns += ns_since(start);
    start = steady::now();
    alone.run();
    convert_ns += ns_since(start);
    start = steady::now();
    pp.round_trip();
    hand_off_ns += ns_since(start);
  }
  report(state, execute_ns, hand_off_ns, execute_ns - convert_ns);
}

// The physical reference of the bytes: the same bytes copied in and out.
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
BENCHMARK(BM_HandOffPingPong)->UseRealTime();
BENCHMARK(BM_ExecuteBesideHandOff)->UseRealTime();
BENCHMARK(BM_ConvertingExecuteBesideHandOff)->UseRealTime();
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
