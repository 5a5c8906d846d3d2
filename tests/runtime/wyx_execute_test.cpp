/*
 * Loads small networks on a simulated accelerator and runs them through the batch call and the
 * call for registered buffers. The simulator's hook adds one to each input byte, so an expected
 * output is the input plus one; the tests also look at the request the driver received, the log
 * and the number of live device buffers. ExecuteTest owns the network and the caller's buffers and
 * releases them in a fixed order. DspExecuteTest loads the network for the DSP instead and reads
 * back the remote calls that the simulated skeleton recorded.
 */
#include "runtime/wyx_execute.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/gwobrpc_sim.h"
#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/network_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_buffer_group.h"
#include "runtime/wyx_dsp.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_network_load.h"
#include "runtime/wyx_stats.h"
#include "runtime/wyx_test_buffer.h"
#include "support/thread_wait.h"

namespace {

// A loaded network and caller buffers that sit in device memory already,
// so inputs and outputs reach the accelerator without conversion.
class ExecuteTest : public RuntimeFixture {
 protected:
  // groups is the number of buffer groups made in advance, 0 for no pool. host 1 executes from the
  // host's own threads and host 0 through the DSP, where dsp_flags apply.
  void load(uint32_t groups, uint8_t host = 1, uint32_t dsp_flags = 0) {
    net_ = std::make_unique<test_network>(ctx_);
    sim().set_exec_hook(test_network::plus_one());
    ASSERT_EQ(wyx_controller_load_network(ctx_, &net_->info, groups, host, dsp_flags), 0u);
  }

  // The caller's buffers go first, while the context that allocated them is still there. The
  // network is unloaded before its test_network is destroyed, and the base class comes last
  // because it takes down the context. A null net_ means that there is nothing to unload.
  void TearDown() override {
    for (auto& b : caller_) wyx_controller_free_buffer(ctx_, &b);
    caller_.clear();
    if (net_ != nullptr) {
      EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
    }
    net_.reset();
    RuntimeFixture::TearDown();
  }

  // Caller records of n batches, inputs filled with batch-specific bytes.
  std::vector<wyx_batch_buffers> make_batches(uint32_t n) {
    // Resized before any address is taken: the returned batches point into caller_. A second call
    // would overwrite the records, so a test that needs new batches frees and clears the old ones
    // first.
    caller_.resize(2 * n);
    std::vector<wyx_batch_buffers> batches(n);
    for (uint32_t b = 0; b < n; ++b) {
      _wyx_buffer_v2_t& in = caller_[2 * b];
      _wyx_buffer_v2_t& out = caller_[2 * b + 1];
      in = test_network::record(test_network::kInput, 64);
      out = test_network::record(test_network::kOutput, 64);
      // The record keeps the network's own id and descriptor, which is what lets the runtime use
      // this memory directly instead of converting through a group's buffer.
      EXPECT_EQ(wyx_controller_alloc_buffer(ctx_, &in, in.desc.buffer_id, WYX_ALLOC_KEEP_DESC), 0u);
      EXPECT_EQ(wyx_controller_alloc_buffer(ctx_, &out, out.desc.buffer_id, WYX_ALLOC_KEEP_DESC), 0u);
      // Batches overlap but differ at each position: batch 0 holds 0 to 63, batch 3 holds 30 to
      // 93. Swapped batches would therefore show.
      for (uint32_t i = 0; i < 64; ++i) static_cast<uint8_t*>(in.mem.cpu_addr)[i] = static_cast<uint8_t>(b * 10 + i);
      batches[b] = wyx_batch_buffers{&in, &out};
    }
    return batches;
  }

  // Repeats the fill of make_batches plus the device's one: byte 63 of batch 3 must be 30 + 63 + 1
  // = 94. Use it only with inputs from there.
  void expect_outputs(const std::vector<wyx_batch_buffers>& batches) {
    for (size_t b = 0; b < batches.size(); ++b) {
      const auto* out = static_cast<const uint8_t*>(batches[b].outputs[0].mem.cpu_addr);
      for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], static_cast<uint8_t>(b * 10 + i + 1)) << b << ":" << i;
    }
  }

  uint32_t execute(const std::vector<wyx_batch_buffers>& batches, uint64_t* dsp_time = nullptr) {
    return wyx_controller_execute_network_batch(ctx_, net_->info.num_layers, static_cast<uint32_t>(batches.size()), 1,
                                                1, batches.data(), dsp_time);
  }

  // Also tells TearDown whether a network was loaded.
  std::unique_ptr<test_network> net_;
  // An input and an output record for each batch, in turn. Batches hold pointers into it, so it
  // must not grow while they are in use.
  std::vector<_wyx_buffer_v2_t> caller_;
};

TEST_F(ExecuteTest, BatchesRunOnTheDeviceWithTheCallersBuffers) {
  load(4);
  const auto batches = make_batches(4);
  EXPECT_EQ(execute(batches), 0u);
  expect_outputs(batches);
  EXPECT_EQ(sim().executions(), 4u);
  const ykm_npu_exec_network_v2 last = sim().last_exec();
  EXPECT_EQ(last.network_handle, ctx_->network_handle);
  EXPECT_EQ(last.flags, 0u);  // log level 0: no statistics
  EXPECT_EQ(last.stats_buffer, 0u);
  const auto entries = sim().last_exec_entries();
  // A run of a single batch lists the input and then the output, each under its buffer id.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].buffer_id, test_network::kInput);
  EXPECT_EQ(entries[1].buffer_id, test_network::kOutput);
}

// The request is refused as a whole, with status 2 instead of the general 1, and not even the two
// batches that would have found a group are started.
TEST_F(ExecuteTest, MoreBatchesThanGroupsRunNothing) {
  load(2);
  const auto batches = make_batches(3);
  EXPECT_EQ(execute(batches), 2u);
  EXPECT_TRUE(logged("Number of pre-alloc groups is less than number of batches for this execute"));
  EXPECT_EQ(sim().executions(), 0u);
}

TEST_F(ExecuteTest, WithoutAPoolEveryBatchMakesItsOwnGroup) {
  load(0);
  // Counted after the load and before the caller's buffers exist. Three batches add 2 x 3 = 6; a
  // group left behind by a batch would push the count above that.
  const size_t dmabufs = sim().live_dmabufs();
  const auto batches = make_batches(3);
  EXPECT_EQ(execute(batches), 0u);
  expect_outputs(batches);
  EXPECT_EQ(sim().live_dmabufs(), dmabufs + 6);  // only the caller's buffers remain
}

TEST_F(ExecuteTest, AFailedInputConversionFailsTheBatch) {
  load(1);
  auto batches = make_batches(1);
  // A quantisation kind no conversion exists for: the caller's record does
  // not match, the group's buffer stands in, and converting into it fails.
  batches[0].inputs[0].desc.quant_kind = 2;
  EXPECT_NE(execute(batches), 0u);
  EXPECT_TRUE(logged("Could not execute network"));
  EXPECT_EQ(sim().executions(), 0u);
  batches[0].inputs[0].desc.quant_kind = WYX_QUANT_TF8;
}

// Caller buffers in plain memory, as floats: converted into the network's
// 8-bit buffers, run on the device (which adds one), converted back, or
// reduced by the CPU argmax tail.
TEST_F(ExecuteTest, PlainCallerBuffersAreConvertedInAndOut) {
  net_ = std::make_unique<test_network>(ctx_);
  test_buffer net_in(4, WYX_QUANT_TF8, {1}, {1}, {64}), net_out(4, WYX_QUANT_TF8, {1}, {1}, {64});
  // The network takes its descriptors from the two 8-bit buffers before it is loaded, and the ids
  // are set last because the copied descriptor brings its own.
  for (int k = 0; k < 2; ++k) {
    net_->io[k].desc = (k == 0 ? net_in : net_out).rec.desc;
    net_->io[k].desc.buffer_id = k == 0 ? test_network::kInput : test_network::kOutput;
    net_->io[k].mem.size = (k == 0 ? net_in : net_out).rec.mem.size;
  }
  sim().set_exec_hook(test_network::plus_one());
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net_->info, 1, 1, 0), 0u);

  test_buffer in(4, WYX_QUANT_FLOAT, {1}, {1}, {64}), out(4, WYX_QUANT_FLOAT, {1}, {1}, {64});
  in.rec.desc.buffer_id = test_network::kInput;
  out.rec.desc.buffer_id = test_network::kOutput;
  // Inputs run from 0 to 126 in steps of 2, so the added one gives odd results that cannot be
  // mistaken for input that was merely copied through.
  for (uint32_t d = 0; d < 64; ++d) in.set<float>(0, 0, d, static_cast<float>(2 * d));
  const wyx_batch_buffers batch{&in.rec, &out.rec};
  ASSERT_EQ(wyx_controller_execute_network_batch(ctx_, 3, 1, 1, 1, &batch, nullptr), 0u);
  for (uint32_t d = 0; d < 64; ++d) ASSERT_EQ(out.get<float>(0, 0, d), static_cast<float>(2 * d + 1)) << d;

  // The tail flag on the output record makes the CPU reduce the network's output to one index.
  // Element 17 rises from 34 to 250 while the others stay at 126 or below, and adding one to all
  // of them does not change the order.
  test_buffer index(4, WYX_QUANT_TF32, {1}, {1}, {1});
  index.rec.desc.buffer_id = test_network::kOutput;
  index.rec.flags = WYX_BUFFER_FLAG_CPU_ARGMAX;
  in.set<float>(0, 0, 17, 250.0f);
  const wyx_batch_buffers tail{&in.rec, &index.rec};
  ASSERT_EQ(wyx_controller_execute_network_batch(ctx_, 3, 1, 1, 1, &tail, nullptr), 0u);
  EXPECT_EQ(index.get<uint32_t>(0, 0, 0), 17u);

  // The softmax tail writes a distribution over the depth.
  test_buffer soft(4, WYX_QUANT_FLOAT, {1}, {1}, {64});
  // The input still has its peak at 17, so the softmax must give that element more than its
  // neighbour. The sum of 64 rounded floats is only near 1.
  soft.rec.desc.buffer_id = test_network::kOutput;
  soft.rec.flags = WYX_BUFFER_FLAG_CPU_SOFTMAX;
  const wyx_batch_buffers softmax{&in.rec, &soft.rec};
  ASSERT_EQ(wyx_controller_execute_network_batch(ctx_, 3, 1, 1, 1, &softmax, nullptr), 0u);
  double sum = 0;
  for (uint32_t d = 0; d < 64; ++d) sum += soft.get<float>(0, 0, d);
  EXPECT_NEAR(sum, 1.0, 1e-4);
  EXPECT_GT(soft.get<float>(0, 0, 17), soft.get<float>(0, 0, 16));
}

// Id and descriptor match, so the runtime would hand the buffer to the device as it is, but it has
// 32 bytes where the network expects 64. This must end in an error, not in a conversion.
TEST_F(ExecuteTest, SameIdAndDescriptorWithAnotherSizeFails) {
  load(1);
  auto batches = make_batches(1);
  batches[0].inputs[0].mem.size = 32;
  EXPECT_EQ(execute(batches), 1u);
  EXPECT_TRUE(logged("error: IDs are the same: 0x3 but the size and network expected sizes are different [64, 32]"));
  EXPECT_EQ(sim().executions(), 0u);
  // The true size is back before TearDown frees the buffer.
  batches[0].inputs[0].mem.size = 64;
}

TEST_F(ExecuteTest, StatisticsFollowTheLogLevel) {
  load(1);
  const auto batches = make_batches(1);
  // Level 3 asks for times per layer, level 2 for the overall time only, and level 0 for none. The
  // buffer has 16 bytes for each requested layer and 16 more, here (3 + 1) x 16 = 64.
  wyx_set_log_level(3);
  EXPECT_EQ(execute(batches), 0u);
  EXPECT_EQ(sim().last_exec().flags, YKM_NPU_EXEC_STATS_LAYERS);
  EXPECT_EQ(sim().last_exec().stats_size, (3u + 1u) * 16u);
  // 3 layers of 1920 ticks (100 us each) plus 960 ticks: 350 us overall.
  EXPECT_TRUE(logged("Stats: [execute network] - firmware time: start: 0 stop: 350 overall: [350] us"));
  EXPECT_TRUE(logged("Stats: [execute network] - firmware time: layer[2]: start: 200 stop: 300 overall: [100] us"));
  EXPECT_TRUE(logged("Stats: [execute network] - firmware stats for batch 0 execution:"));
  wyx_set_log_level(2);
  EXPECT_EQ(execute(batches), 0u);
  EXPECT_EQ(sim().last_exec().flags, YKM_NPU_EXEC_STATS_OVERALL);
  EXPECT_EQ(sim().last_exec().stats_size, 16u);
  EXPECT_TRUE(logged("Stats: [execute network] - firmware time: [350] us"));
  // The level belongs to no context, so it goes back to 0 for tests that expect requests without
  // statistics.
  wyx_set_log_level(0);
}

TEST_F(ExecuteTest, FirmwareLayerCountBeyondTheRequestStaysInsideTheParsedArea) {
  // Loaded with 10 layers, executed as 2: the raw buffer of (2 + 1) x 16
  // bytes holds exactly the 10 layer words the firmware writes, and the
  // parse must have room for all of them.
  net_ = std::make_unique<test_network>(ctx_, 64, 0x00020001, 10);
  sim().set_exec_hook(test_network::plus_one());
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net_->info, 1, 1, 0), 0u);
  const auto batches = make_batches(1);
  wyx_set_log_level(3);
  EXPECT_EQ(wyx_controller_execute_network_batch(ctx_, 2, 1, 1, 1, batches.data(), nullptr), 0u);
  wyx_set_log_level(0);
  // The size follows the 2 layers of this call, (2 + 1) x 16, not the 10 layers that were loaded.
  EXPECT_EQ(sim().last_exec().stats_size, 48u);
  // The tenth layer runs from 9 x 100 to 10 x 100 us; its line shows that the parse reached the
  // last word.
  EXPECT_TRUE(logged("Stats: [execute network] - firmware time: layer[9]: start: 900 stop: 1000 overall: [100] us"));
  expect_outputs(batches);
}

// Per-layer statistics are asked for up to WYX_MAX_STATS_LAYERS layers; a
// network with more gets its overall time, so the statistics buffer stays
// within its bound whatever layer count the network carries.
TEST_F(ExecuteTest, PerLayerStatisticsStopAtTheirBound) {
  // The two cases sit on either side of the bound: the largest count that still gets times per
  // layer, and one layer more, which falls back to the 16 bytes of the overall time.
  struct Case {
    uint32_t layers;
    uint32_t flags;
    uint32_t stats_size;
  } cases[] = {
      {WYX_MAX_STATS_LAYERS, YKM_NPU_EXEC_STATS_LAYERS, (WYX_MAX_STATS_LAYERS + 1) * 16},
      {WYX_MAX_STATS_LAYERS + 1, YKM_NPU_EXEC_STATS_OVERALL, 16},
  };
  for (const Case& k : cases) {
    net_ = std::make_unique<test_network>(ctx_, 64, 0x00020001, k.layers);
    sim().set_exec_hook(test_network::plus_one());
    ASSERT_EQ(wyx_controller_load_network(ctx_, &net_->info, 1, 1, 0), 0u);
    const auto batches = make_batches(1);
    // Each case looks for its own notice. Without the clearing, a line from an earlier case or
    // from the load could answer for it.
    android_log_capture::instance().clear();
    wyx_set_log_level(3);
    EXPECT_EQ(wyx_controller_execute_network_batch(ctx_, k.layers, 1, 1, 1, batches.data(), nullptr), 0u);
    wyx_set_log_level(0);
    EXPECT_EQ(sim().last_exec().flags, k.flags) << k.layers;
    EXPECT_EQ(sim().last_exec().stats_size, k.stats_size) << k.layers;
    // The notice must appear exactly when the request fell back to the overall time, and must be
    // absent otherwise.
    EXPECT_EQ(logged("no per-layer statistics for " + std::to_string(k.layers) + " layers"),
              k.flags == YKM_NPU_EXEC_STATS_OVERALL)
        << k.layers;
    expect_outputs(batches);
    // TearDown's order by hand, since the next case loads another network into the same context.
    // After the last case net_ is null and TearDown has nothing left to unload.
    for (auto& b : caller_) wyx_controller_free_buffer(ctx_, &b);
    caller_.clear();
    EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
    net_.reset();
  }
}

TEST_F(ExecuteTest, RefusedExecuteFailsTheBatchAndFreesTheSlot) {
  load(2);
  const auto batches = make_batches(2);
  sim().fail_request(YKM_NPU_EXEC_NETWORK_V2, 1);
  EXPECT_EQ(execute(batches), 1u);
  EXPECT_TRUE(logged("ioctl YKM_NPU_EXEC_NETWORK_V2 failed"));
  EXPECT_TRUE(logged("Could not execute network"));
  sim().reset();
  // Set again after the reset, because the outputs checked below depend on the added one.
  sim().set_exec_hook(test_network::plus_one());
  EXPECT_EQ(execute(batches), 0u);  // the in-flight slots all came back
  expect_outputs(batches);
}

TEST_F(ExecuteTest, RegisteredBuffersRunWithoutConversion) {
  load(0);
  auto batches = make_batches(1);
  // Without a callback the call waits for the network, so the outputs can be read at once.
  EXPECT_EQ(wyx_controller_execute_network_hw(ctx_, 3, 1, batches[0].inputs, 1, batches[0].outputs, nullptr, nullptr),
            0u);
  expect_outputs(batches);
  EXPECT_EQ(sim().last_exec().flags, 0u);

  // Four batches in the first input's Batch dimension: sizes instead of ids
  // and one more entry with the batch count.
  batches[0].inputs[0].desc.dims[3].num_elements = 4;
  // The callback comes from another thread. It stores the status before it raises calls, so once
  // calls is seen to be non-zero the status is the final one.
  struct done_state {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> status{99};
  } done;
  EXPECT_EQ(wyx_controller_execute_network_hw(
                ctx_, 3, 1, batches[0].inputs, 1, batches[0].outputs,
                [](void* user, uint32_t status) {
                  auto* d = static_cast<done_state*>(user);
                  d->status = status;
                  ++d->calls;
                },
                &done),
            0u);
  ASSERT_TRUE(wyx_test::eventually([&] { return done.calls.load() != 0; })) << "the completion callback never came";
  EXPECT_EQ(done.status.load(), 0u);
  // The batch count changes the request: the id field of the first entry now carries the size of
  // 64 bytes, and a third entry repeats the input's address with the count of 4 in that field.
  EXPECT_EQ(sim().last_exec().flags, YKM_NPU_EXEC_MULTI_BATCH);
  const auto entries = sim().last_exec_entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].buffer_id, 64u);
  EXPECT_EQ(entries[2].npu_addr, entries[0].npu_addr);
  EXPECT_EQ(entries[2].buffer_id, 4u);
}

// net_ stays null here, so TearDown does not try to unload anything.
TEST_F(ExecuteTest, WithoutExecuteThreadsEveryJobIsAnswered) {
  // The runtime did not start, so no execute thread takes the jobs.
  sim_npu_config c;
  c.remote_library_missing = true;
  start(c);
  ASSERT_EQ(init_status_, 1u);
  _wyx_buffer_v2_t in = test_network::record(test_network::kInput, 64);
  _wyx_buffer_v2_t out = test_network::record(test_network::kOutput, 64);
  // With no callback the failure can only be reported as the return value.
  EXPECT_EQ(wyx_controller_execute_network_hw(ctx_, 3, 1, &in, 1, &out, nullptr, nullptr), 1u);
  // Plain integers, read straight after the call: the callback has to run before the call returns,
  // exactly once and with the failure status.
  struct answer {
    int calls = 0;
    uint32_t status = 99;
  } a;
  wyx_controller_execute_network_hw(
      ctx_, 3, 1, &in, 1, &out,
      [](void* user, uint32_t status) {
        auto* r = static_cast<answer*>(user);
        r->status = status;
        ++r->calls;
      },
      &a);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.status, 1u);
  EXPECT_TRUE(logged("No available thread"));
}

// With a completion callback the call returns before the network runs, and
// the caller may reuse its records at once: the job must not read them.
TEST_F(ExecuteTest, RegisteredExecutionWithCallbackKeepsItsOwnRecords) {
  load(0);
  auto batches = make_batches(1);
  // Copies of the records, so that they can be destroyed below while batches keeps the valid ones
  // for the output check and for TearDown.
  std::vector<_wyx_buffer_v2_t> inputs(batches[0].inputs, batches[0].inputs + 1);
  std::vector<_wyx_buffer_v2_t> outputs(batches[0].outputs, batches[0].outputs + 1);
  struct done_state {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> status{99};
  } done;
  ASSERT_EQ(wyx_controller_execute_network_hw(
                ctx_, 3, 1, inputs.data(), 1, outputs.data(),
                [](void* user, uint32_t status) {
                  auto* d = static_cast<done_state*>(user);
                  d->status = status;
                  ++d->calls;
                },
                &done),
            0u);
  // Device addresses nobody mapped: a job still reading these would be refused.
  std::memset(inputs.data(), 0xA5, sizeof(_wyx_buffer_v2_t));
  std::memset(outputs.data(), 0xA5, sizeof(_wyx_buffer_v2_t));
  // Clearing and shrinking gives the storage back as well, so a late read would touch freed memory
  // that the address sanitizer can report, not just overwritten bytes.
  inputs.clear();
  inputs.shrink_to_fit();
  outputs.clear();
  outputs.shrink_to_fit();
  ASSERT_TRUE(wyx_test::eventually([&] { return done.calls.load() != 0; })) << "the completion callback never came";
  EXPECT_EQ(done.status.load(), 0u);
  expect_outputs(batches);
}

// Both calls name 0 inputs and 1 output.
TEST_F(ExecuteTest, ZeroCountsAreRefused) {
  load(0);
  auto batches = make_batches(1);
  EXPECT_EQ(wyx_controller_execute_network_batch(ctx_, 3, 1, 0, 1, batches.data(), nullptr), 1u);
  EXPECT_EQ(wyx_controller_execute_network_hw(ctx_, 3, 0, batches[0].inputs, 1, batches[0].outputs, nullptr, nullptr),
            1u);
  EXPECT_TRUE(logged("Invalid number of input/output buffers, num input: 0 num output 1, must be at least 1"));
}

// The open and close only borrow the library to look up a name. The returned function stays
// callable as long as something else, such as the runtime under test, keeps the library loaded.
template <typename Fn>
Fn remote_hook(const char* name) {
  void* lib = wyx_platform::dlopen(GWOBRPC_LIBRARY, RTLD_NOW);
  Fn fn = reinterpret_cast<Fn>(wyx_platform::dlsym(lib, name));
  wyx_platform::dlclose(lib);
  return fn;
}

// The first call passes no buffer and only gets the count, which sizes the copy. The result is a
// snapshot of what was recorded since the last clear; later remote calls do not appear in it.
std::vector<wyx_dsp_skel_call> skel_calls() {
  auto calls = remote_hook<gwobrpc_sim_skel_calls_t>("gwobrpc_sim_skel_calls");
  std::vector<wyx_dsp_skel_call> out(calls(nullptr, 0));
  calls(out.data(), out.size());
  return out;
}

// Runs the same networks with host 0. The simulated DSP library keeps its recorded calls and
// settings outside the fixture, so each test starts by clearing both.
class DspExecuteTest : public ExecuteTest {
 protected:
  void SetUp() override {
    ExecuteTest::SetUp();
    remote_hook<gwobrpc_sim_skel_clear_t>("gwobrpc_sim_skel_clear")();
    gwobrpc_sim_config config;
    // A default configuration undoes what an earlier test set, such as a refused unsigned domain
    // or a failing execute status.
    remote_hook<gwobrpc_sim_configure_t>("gwobrpc_sim_configure")(&config);
  }
};

TEST_F(DspExecuteTest, LoadOpensAndInitialisesTheSkeleton) {
  load(2, 0, WYX_DSP_UNSIGNED_PD);
  EXPECT_NE(ctx_->dsp_handle, 0u);
  EXPECT_EQ(remote_hook<gwobrpc_sim_unsigned_pd_t>("gwobrpc_sim_unsigned_pd")(), 1u);
  EXPECT_EQ(remote_hook<gwobrpc_sim_latency_controls_t>("gwobrpc_sim_latency_controls")(), 1u);
  const auto calls = skel_calls();
  // Initialising the skeleton has to come before the clock is set, and the two are recorded in
  // that order.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].scalars, 0x05010000u);
  EXPECT_EQ(std::vector<uint32_t>(calls[0].words, calls[0].words + 4), (std::vector<uint32_t>{1, 4, 60000000, 0}));
  EXPECT_EQ(calls[1].scalars, 0x02010000u);
  EXPECT_EQ(calls[1].words[0], 1u);
  // The group buffers are mapped on the DSP as well.
  ASSERT_NE(ctx_->groups, nullptr);
  EXPECT_NE(ctx_->groups->slots[0].group->inputs[0].mem.dsp_addr, 0u);
  EXPECT_EQ(ctx_->thread_id_count, 1u);
}

// Compared with the ordinary load, the first word of the initialising call turns from 1 to 0 and
// the second call, which sets the clock, is absent.
TEST_F(DspExecuteTest, NoClockVotesSkipsSetClock) {
  load(0, 0, WYX_DSP_NO_CLOCK_VOTES);
  const auto calls = skel_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, 5u);
  EXPECT_EQ(calls[0].words[0], 0u);
}

TEST_F(DspExecuteTest, UnsignedDomainNotSupportedFailsTheLoad) {
  gwobrpc_sim_config config;
  config.unsigned_pd_supported = false;
  remote_hook<gwobrpc_sim_configure_t>("gwobrpc_sim_configure")(&config);
  // Built by hand because load() expects success. net_ is set all the same, so TearDown also shows
  // that unloading after a failed load returns 0.
  net_ = std::make_unique<test_network>(ctx_);
  EXPECT_EQ(wyx_controller_load_network(ctx_, &net_->info, 0, 0, WYX_DSP_UNSIGNED_PD), 1u);
  EXPECT_TRUE(logged("GWOB Unsigned PD not supported on this device"));
  EXPECT_EQ(ctx_->dsp_handle, 0u);
  // The failed load must not leave a skeleton handle open behind it.
  EXPECT_EQ(remote_hook<gwobrpc_sim_skel_open_handles_t>("gwobrpc_sim_skel_open_handles")(), 0u);
}

TEST_F(DspExecuteTest, DeviceBuffersRunThroughOneRemoteCall) {
  load(3, 0, 0);
  const auto batches = make_batches(3);
  // Drops the calls made by the load, so that the single call counted below is the execute.
  remote_hook<gwobrpc_sim_skel_clear_t>("gwobrpc_sim_skel_clear")();
  // A value that must be overwritten: the execute has to report its time even though it asks for
  // no statistics.
  uint64_t dsp_time = 12345;
  EXPECT_EQ(execute(batches, &dsp_time), 0u);
  expect_outputs(batches);
  // One remote call carries all the batches, but the accelerator still runs once for each.
  EXPECT_EQ(sim().executions(), 3u);
  const auto calls = skel_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].scalars, 0x06060600u);
  const std::vector<uint32_t> words(calls[0].words, calls[0].words + 17);
  // After the handle come the counts for 3 layers, 3 batches, 1 input and 1 output. The closing
  // zeros include the statistics flags, the statistics length and the log level, all 0 at level 0.
  EXPECT_EQ(words, (std::vector<uint32_t>{ctx_->network_handle, 3, 3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0}));
  EXPECT_EQ(calls[0].exec_status, 0u);
  EXPECT_NE(dsp_time, 12345u);
}

// The records have only a CPU address, so the runtime has to copy the input into device memory and
// the output back out. Inputs wrap at a byte: element 56 is 256, stored as 0, and comes back as 1.
TEST_F(DspExecuteTest, PlainCallerMemoryIsStagedInFreshBuffers) {
  load(0, 0, 0);
  std::vector<uint8_t> in(64), out(64, 0);
  for (uint32_t i = 0; i < 64; ++i) in[i] = static_cast<uint8_t>(200 + i);
  _wyx_buffer_v2_t cin = test_network::record(test_network::kInput, 64);
  _wyx_buffer_v2_t cout = test_network::record(test_network::kOutput, 64);
  cin.mem.cpu_addr = in.data();
  cout.mem.cpu_addr = out.data();
  const size_t dmabufs = sim().live_dmabufs();
  wyx_set_log_level(3);
  const wyx_batch_buffers batch{&cin, &cout};
  EXPECT_EQ(wyx_controller_execute_network_batch(ctx_, 3, 1, 1, 1, &batch, nullptr), 0u);
  wyx_set_log_level(0);
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], static_cast<uint8_t>(201 + i)) << i;
  // The staging buffers are gone once the call returns.
  EXPECT_EQ(sim().live_dmabufs(), dmabufs);
  const auto calls = skel_calls();
  ASSERT_FALSE(calls.empty());
  // The load's own calls were recorded first, so the execute is the last one.
  const wyx_dsp_skel_call& c = calls.back();
  EXPECT_EQ(c.words[13], 3u);             // statistics flags at level 3
  EXPECT_EQ(c.words[14], (3u + 1) * 16);  // and their buffer's length
  EXPECT_EQ(c.words[16], 3u);             // the log level
}

// The remote call itself works and the skeleton reports 7 as the outcome of the execute. The
// caller gets that 7 unchanged, not the general failure status of 1.
TEST_F(DspExecuteTest, DspErrorsBecomeTheResult) {
  load(1, 0, 0);
  const auto batches = make_batches(1);
  gwobrpc_sim_config config;
  config.execute_status = 7;
  remote_hook<gwobrpc_sim_configure_t>("gwobrpc_sim_configure")(&config);
  EXPECT_EQ(execute(batches), 7u);
  EXPECT_TRUE(logged("Execute on DSP returned an error: [7]"));
}

// Calls the stubs directly and compares the words they pack with their arguments. Without
// statistics three words are 0, 0, 0; with the 64-byte buffer they become 1, 64, 64.
TEST_F(DspExecuteTest, StubsPackEveryMethod) {
  load(0, 0, 0);
  remote_hook<gwobrpc_sim_skel_clear_t>("gwobrpc_sim_skel_clear")();
  auto batches = make_batches(1);
  _wyx_buffer_v2_t* in = batches[0].inputs;
  _wyx_buffer_v2_t* out = batches[0].outputs;
  uint8_t stats[64] = {};
  uint32_t status = 99;
  EXPECT_EQ(wyx_dsp_execute(ctx_->dsp_handle, ctx_->network_handle, 3, in, 1, out, 1, 0, nullptr, 0, &status, 1, 1), 0);
  EXPECT_EQ(status, 0u);
  // The same records serve for both input lists and both output lists, since only the packing is
  // under test.
  EXPECT_EQ(wyx_dsp_full_execute(ctx_->dsp_handle, ctx_->network_handle, 3, in, 1, in, 1, out, 1, out, 1, 1, stats,
                                 sizeof(stats), &status, 2, 1),
            0);
  EXPECT_EQ(wyx_dsp_set_clock(ctx_->dsp_handle, 4), 0);
  const auto calls = skel_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].scalars, 0x03040400u);
  EXPECT_EQ(std::vector<uint32_t>(calls[0].words, calls[0].words + 11),
            (std::vector<uint32_t>{ctx_->network_handle, 3, 1, 1, 1, 1, 0, 0, 0, 1, 1}));
  EXPECT_EQ(calls[1].scalars, 0x04060600u);
  EXPECT_EQ(std::vector<uint32_t>(calls[1].words, calls[1].words + 15),
            (std::vector<uint32_t>{ctx_->network_handle, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 64, 64, 2, 1}));
  EXPECT_EQ(calls[2].scalars, 0x02010000u);
  EXPECT_EQ(calls[2].words[0], 4u);
  // A failed invocation leaves the out status alone.
  status = 42;
  // No skeleton was opened under this handle, so the invocation fails before there is a result to
  // store.
  EXPECT_NE(wyx_dsp_execute(0xBAD, 1, 3, in, 1, out, 1, 0, nullptr, 0, &status, 1, 1), 0);
  EXPECT_EQ(status, 42u);
  EXPECT_EQ(calls[0].status, 0);
}

TEST_F(DspExecuteTest, PowerLevelsMapToClockValues) {
  load(0, 0, 0);
  // The load has already set a clock, and that call must not count as the answer to level 0.
  remote_hook<gwobrpc_sim_skel_clear_t>("gwobrpc_sim_skel_clear")();
  const uint32_t levels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t level : levels) EXPECT_EQ(wyx_controller_set_power_param(ctx_, level), 0u);
  const auto calls = skel_calls();
  std::vector<uint32_t> clocks;
  for (const auto& c : calls) clocks.push_back(c.words[0]);
  // One clock call for each level, in order: level 1 gives 3, levels 2 and 3 give 4, levels 4 and
  // 5 give 2, and level 0 and those from 6 up give 1.
  EXPECT_EQ(clocks, (std::vector<uint32_t>{1, 3, 4, 4, 2, 2, 1, 1, 1}));
  EXPECT_TRUE(logged("Requested power level exceeds max range, setting GWOB power level to TURBO PLUS"));
  // The driver receives the last level as it was passed in, 8, although the DSP clock was held to
  // its highest known level.
  EXPECT_EQ(sim().set_properties().back().params[0], 8u);
}

}  // namespace
