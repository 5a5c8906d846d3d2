#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/network_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_network_load.h"

namespace {

// Several graphs executed from several caller threads at once: the execute
// threads, the in-flight slots, the buffer-group pools and the caller's
// waits all interleave, and every output must still be its own input's.
TEST(ExecuteStressTest, GraphsAndCallersInterleave) {
  constexpr int kGraphs = 3;
  constexpr int kCallersPerGraph = 2;
  constexpr int kRounds = 40;
  constexpr uint32_t kBatches = 2;
  sim_npu_device::instance().reset();
  sim_npu_device::instance().set_exec_hook(test_network::plus_one());
  struct graph {
    wyx_network_context* ctx = nullptr;
    std::unique_ptr<test_network> net;
  };
  graph graphs[kGraphs];
  for (graph& g : graphs) {
    ASSERT_EQ(wyx_controller_network_init(&g.ctx), 0u);
    g.net = std::make_unique<test_network>(g.ctx);
    ASSERT_EQ(wyx_controller_load_network(g.ctx, &g.net->info, kBatches, 1, 0), 0u);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int g = 0; g < kGraphs; ++g) {
    for (int c = 0; c < kCallersPerGraph; ++c) {
      callers.emplace_back([&, g, c] {
        wyx_network_context* ctx = graphs[g].ctx;
        std::vector<_wyx_buffer_v2_t> records(2 * kBatches);
        std::vector<wyx_batch_buffers> batches(kBatches);
        for (uint32_t b = 0; b < kBatches; ++b) {
          records[2 * b] = test_network::record(test_network::kInput, 64);
          records[2 * b + 1] = test_network::record(test_network::kOutput, 64);
          wyx_controller_alloc_buffer(ctx, &records[2 * b], test_network::kInput, WYX_ALLOC_KEEP_DESC);
          wyx_controller_alloc_buffer(ctx, &records[2 * b + 1], test_network::kOutput, WYX_ALLOC_KEEP_DESC);
          batches[b] = wyx_batch_buffers{&records[2 * b], &records[2 * b + 1]};
        }
        for (int round = 0; round < kRounds; ++round) {
          const uint8_t seed = static_cast<uint8_t>(g * 64 + c * 16 + round);
          for (uint32_t b = 0; b < kBatches; ++b)
            std::memset(records[2 * b].mem.cpu_addr, seed + b, 64);
          if (wyx_controller_execute_network_batch(ctx, 3, kBatches, 1, 1, batches.data(), nullptr) != 0) ++failures;
          for (uint32_t b = 0; b < kBatches; ++b) {
            const auto* out = static_cast<const uint8_t*>(records[2 * b + 1].mem.cpu_addr);
            for (int i = 0; i < 64; ++i)
              if (out[i] != static_cast<uint8_t>(seed + b + 1)) {
                ++failures;
                break;
              }
          }
        }
        for (auto& r : records) wyx_controller_free_buffer(ctx, &r);
      });
    }
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sim_npu_device::instance().executions(),
            static_cast<uint32_t>(kGraphs * kCallersPerGraph * kRounds * kBatches));
  EXPECT_LE(sim_npu_device::instance().max_concurrent_executions(), 4u);
  for (graph& g : graphs) {
    EXPECT_EQ(wyx_controller_unload_network(g.ctx), 0u);
    g.net.reset();
    wyx_controller_network_deinit(g.ctx);
  }
  EXPECT_EQ(sim_npu_device::instance().rejections(), 0u) << sim_npu_device::instance().last_rejection();
  sim_npu_device::instance().reset();
}

}  // namespace
