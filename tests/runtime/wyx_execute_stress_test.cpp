/*
 * Calls the batch execute from several threads at once on a simulated device that adds one to the
 * input, so each output can be checked against the input of its own round. The main thread sets up
 * the simulator, loads the graphs and starts the callers; each caller owns its buffers and frees
 * them before it ends. Callers share the contexts and a failure counter, which is judged after all
 * of them are joined. Only then are the graphs unloaded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/network_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_dsp.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_network_load.h"
#include "runtime/wyx_test_buffer.h"

namespace {

// Several graphs executed from several caller threads at once: the execute
// threads, the in-flight slots, the buffer-group pools, the conversion
// workers and the caller's waits all interleave, and every output must
// still be its own input's. Half of the callers pass device buffers that
// the network uses as they are, half pass floats in plain memory that are
// converted in and out.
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
    // The temporary buffer only lends its descriptor and size to the network's input and output.
    // The id is set after the descriptor is copied, because the copy overwrites it.
    for (int k = 0; k < 2; ++k) {
      test_buffer layout(4, WYX_QUANT_TF8, {1}, {1}, {64});
      g.net->io[k].desc = layout.rec.desc;
      g.net->io[k].desc.buffer_id = k == 0 ? test_network::kInput : test_network::kOutput;
      g.net->io[k].mem.size = layout.rec.mem.size;
    }
    // The pool has 2 groups and the graph's two callers bring 2 batches each, so 4 batches compete
    // for 2 groups.
    ASSERT_EQ(wyx_controller_load_network(g.ctx, &g.net->info, kBatches, 1, 0), 0u);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int g = 0; g < kGraphs; ++g) {
    for (int c = 0; c < kCallersPerGraph; ++c) {
      callers.emplace_back([&, g, c] {
        wyx_network_context* ctx = graphs[g].ctx;
        const bool plain = c % 2 == 1;
        // Sized once and never grown, because batches keeps pointers to its elements. The float
        // buffers are held by pointer for the same reason: growing that vector moves the pointers,
        // not the records.
        std::vector<_wyx_buffer_v2_t> device(2 * kBatches);
        std::vector<std::unique_ptr<test_buffer>> floats;
        std::vector<wyx_batch_buffers> batches(kBatches);
        for (uint32_t b = 0; b < kBatches; ++b) {
          if (plain) {
            for (int k = 0; k < 2; ++k) {
              floats.push_back(std::make_unique<test_buffer>(4, WYX_QUANT_FLOAT, test_extent{1}, test_extent{1},
                                                             test_extent{64}));
              floats.back()->rec.desc.buffer_id = k == 0 ? test_network::kInput : test_network::kOutput;
            }
            batches[b] = wyx_batch_buffers{&floats[2 * b]->rec, &floats[2 * b + 1]->rec};
          } else {
            for (int k = 0; k < 2; ++k) {
              device[2 * b + k] = graphs[g].net->io[k];
              // The copied record still names the network's own memory. Clearing it and keeping
              // only the size makes the allocation below give this caller memory of its own.
              device[2 * b + k].mem = wyx_memory_record{};
              device[2 * b + k].mem.size = graphs[g].net->io[k].mem.size;
              wyx_controller_alloc_buffer(ctx, &device[2 * b + k], 0, WYX_ALLOC_KEEP_DESC);
            }
            batches[b] = wyx_batch_buffers{&device[2 * b], &device[2 * b + 1]};
          }
        }
        for (int round = 0; round < kRounds; ++round) {
          // At most 2 x 64 + 16 + 39 = 183, so the seed fits a byte without wrapping.
          const uint8_t seed = static_cast<uint8_t>(g * 64 + c * 16 + round);
          for (uint32_t b = 0; b < kBatches; ++b) {
            if (plain) {
              // The remainder keeps inputs at 0 to 199 and outputs at 200 or less, within a byte.
              // With seed 183, batch 1 and depth 63 the input is 247 % 200 = 47 and the output
              // must be 48.
              for (uint32_t d = 0; d < 64; ++d) floats[2 * b]->set<float>(0, 0, d, static_cast<float>((seed + b + d) % 200));
            } else {
              std::memset(device[2 * b].mem.cpu_addr, seed + b, 64);
            }
          }
          if (wyx_controller_execute_network_batch(ctx, 3, kBatches, 1, 1, batches.data(), nullptr) != 0) ++failures;
          for (uint32_t b = 0; b < kBatches; ++b) {
            bool wrong = false;
            // Stops at the first wrong element, so a bad batch counts as one failure.
            for (uint32_t d = 0; d < 64 && !wrong; ++d) {
              if (plain)
                wrong = floats[2 * b + 1]->get<float>(0, 0, d) != static_cast<float>((seed + b + d) % 200 + 1);
              else
                wrong = static_cast<const uint8_t*>(device[2 * b + 1].mem.cpu_addr)[d] != static_cast<uint8_t>(seed + b + 1);
            }
            if (wrong) ++failures;
          }
        }
        // Float callers never allocate device memory; their records stay zeroed and are skipped
        // here.
        for (auto& r : device)
          if (r.mem.cpu_addr != nullptr) wyx_controller_free_buffer(ctx, &r);
      });
    }
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // 3 graphs x 2 callers x 40 rounds x 2 batches = 480, one device execution for each batch.
  EXPECT_EQ(sim_npu_device::instance().executions(),
            static_cast<uint32_t>(kGraphs * kCallersPerGraph * kRounds * kBatches));
  // The pools of three graphs would let 6 batches through at a time, so this bound is tighter than
  // what the groups alone enforce.
  EXPECT_LE(sim_npu_device::instance().max_concurrent_executions(), 4u);
  for (graph& g : graphs) {
    EXPECT_EQ(wyx_controller_unload_network(g.ctx), 0u);
    g.net.reset();
    wyx_controller_network_deinit(g.ctx);
  }
  // Read after the teardown, so that requests made while unloading count as well.
  EXPECT_EQ(sim_npu_device::instance().rejections(), 0u) << sim_npu_device::instance().last_rejection();
  sim_npu_device::instance().reset();
}

// In DSP mode a request takes all its groups on the caller's thread. Callers
// of one graph whose requests together need more groups than the pool holds
// must not each end up holding part of what they wait for.
TEST(ExecuteStressTest, DspCallersShareASmallPool) {
  constexpr int kCallers = 3;
  constexpr int kRounds = 150;
  constexpr uint32_t kBatches = 2;
  sim_npu_device::instance().reset();
  sim_npu_device::instance().set_exec_hook(test_network::plus_one());
  wyx_network_context* ctx = nullptr;
  ASSERT_EQ(wyx_controller_network_init(&ctx), 0u);
  auto net = std::make_unique<test_network>(ctx);
  // Two groups for three callers that each need two. If two callers took one group each, both
  // would wait for ever and the joins below would never return.
  ASSERT_EQ(wyx_controller_load_network(ctx, &net->info, kBatches, 0, WYX_DSP_NO_CLOCK_VOTES), 0u);
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      std::vector<_wyx_buffer_v2_t> device(2 * kBatches);
      std::vector<wyx_batch_buffers> batches(kBatches);
      for (uint32_t b = 0; b < kBatches; ++b) {
        for (int k = 0; k < 2; ++k) {
          device[2 * b + k] = net->io[k];
          device[2 * b + k].mem = wyx_memory_record{};
          device[2 * b + k].mem.size = net->io[k].mem.size;
          if (wyx_controller_alloc_buffer(ctx, &device[2 * b + k], 0, WYX_ALLOC_KEEP_DESC) != 0) ++failures;
        }
        batches[b] = wyx_batch_buffers{&device[2 * b], &device[2 * b + 1]};
      }
      // A failure in any caller ends the rounds of all of them. A failed allocation also ends up
      // here, before its missing memory is written.
      for (int round = 0; round < kRounds && failures.load() == 0; ++round) {
        // Wraps for the last caller: 2 x 64 + 149 = 277 becomes 21. With seed 255 and batch 1 the
        // fill is 256, stored as 0, and the expected output 257 is cast to 1.
        const uint8_t seed = static_cast<uint8_t>(c * 64 + round);
        for (uint32_t b = 0; b < kBatches; ++b) std::memset(device[2 * b].mem.cpu_addr, seed + b, 64);
        if (wyx_controller_execute_network_batch(ctx, 3, kBatches, 1, 1, batches.data(), nullptr) != 0) ++failures;
        // The input is one repeated byte, so the last output byte stands for the row.
        for (uint32_t b = 0; b < kBatches; ++b)
          if (static_cast<const uint8_t*>(device[2 * b + 1].mem.cpu_addr)[63] != static_cast<uint8_t>(seed + b + 1))
            ++failures;
      }
      for (auto& r : device)
        if (r.mem.cpu_addr != nullptr) wyx_controller_free_buffer(ctx, &r);
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(wyx_controller_unload_network(ctx), 0u);
  net.reset();
  wyx_controller_network_deinit(ctx);
  EXPECT_EQ(sim_npu_device::instance().rejections(), 0u) << sim_npu_device::instance().last_rejection();
  sim_npu_device::instance().reset();
}

}  // namespace
