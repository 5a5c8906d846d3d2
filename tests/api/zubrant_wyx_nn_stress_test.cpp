// The exported API driven from many threads at once, as a concurrent
// client would: graphs are created, configured, built and prepared,
// serialised networks restored, executed, serialised again and torn down,
// and calls on ids that were torn down are refused. Every call's code, every
// id and the device's descriptors are checked; the ThreadSanitizer build
// runs the same test to find races between the callers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/wyx_graph_serialize.h"
#include "api/wyx_network_fixture.h"
#include "zubrant_wyx_nn.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 4;
constexpr uint32_t kFirstId = 4096;
constexpr uint32_t kIdCount = 100;

// Lets every thread finish a phase before any starts the next; a thread
// that does not arrive within the limit fails the test instead of hanging.
class phase_barrier {
public:
    explicit phase_barrier(int parties) : parties_(parties) {}
    bool arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        const int generation = generation_;
        if (++waiting_ == parties_) {
            waiting_ = 0;
            ++generation_;
            cv_.notify_all();
            return true;
        }
        return cv_.wait_for(lock, std::chrono::seconds(120), [&] { return generation_ != generation; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const int parties_;
    int waiting_ = 0;
    int generation_ = 0;
};

std::atomic<uint32_t> g_log_calls{0};

void count_log(uint32_t, uint32_t, uint32_t, const char*, ...) { g_log_calls.fetch_add(1, std::memory_order_relaxed); }

// What went wrong on the callers' threads, reported by the main thread.
class failures {
public:
    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (list_.size() < 20) {
            list_.push_back(what);
        }
        ++count_;
    }
    int count() const { return count_; }
    std::string text() const {
        std::string out;
        for (const std::string& s : list_) {
            out += s + "\n";
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> list_;
    int count_ = 0;
};

using ApiStress = NetworkFixture;

TEST_F(ApiStress, ManyCallersCreateRestoreExecuteAndTearDownAtOnce) {
    sim_npu_device& sim = sim_npu_device::instance();
    sim.set_exec_hook(plus_one);
    const std::vector<uint8_t> network = serialized_network();
    ASSERT_FALSE(network.empty());

    // One graph stays open throughout, so the table exists while the
    // callers' graphs come and go and a lookup of a freed id searches it.
    uint32_t keeper = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&keeper), 0);
    const size_t devices = sim.open_devices(), dmabufs = sim.live_dmabufs(), mappings = sim.live_mappings();
    const uint32_t references = wyx_controller_runtime_references();

    // Which ids are open; relaxed, so the test itself orders no callers.
    std::atomic<uint8_t> open[kIdCount] = {};
    open[keeper - kFirstId].store(1, std::memory_order_relaxed);
    failures failed;
    phase_barrier barrier(kThreads);

    const auto caller = [&](int t) {
        const auto check = [&](int got, int want, const char* call, int round) {
            if (got != want) {
                failed.add("thread " + std::to_string(t) + " round " + std::to_string(round) + ": " + call +
                           " returned " + std::to_string(got) + ", not " + std::to_string(want));
            }
            return got == want;
        };
        const auto opened = [&](uint32_t id, int round) {
            if (id < kFirstId || id >= kFirstId + kIdCount) {
                failed.add("thread " + std::to_string(t) + " round " + std::to_string(round) + ": id " +
                           std::to_string(id) + " outside the id range");
                return false;
            }
            if (open[id - kFirstId].exchange(1, std::memory_order_relaxed) != 0) {
                failed.add("id " + std::to_string(id) + " handed out while open");
                return false;
            }
            return true;
        };
        // Marked free before the call, as the table may hand the id out
        // again as soon as the call has removed the graph.
        const auto torn_down = [&](uint32_t id, int round) {
            open[id - kFirstId].store(0, std::memory_order_relaxed);
            check(zubrant_wyx_nn_teardown(id), 0, "teardown", round);
        };
        std::vector<uint8_t> in(12), out(12);
        std::vector<uint8_t> again(network.size());
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint32_t> freed;

            // A graph built from appended records.
            uint32_t built = 0;
            if (check(zubrant_wyx_nn_init(&built), 0, "init", round) && opened(built, round)) {
                uint32_t power = static_cast<uint32_t>(t % 8);
                check(zubrant_wyx_nn_set_config_params(built, ZUBRANT_WYX_NN_CONFIG_POWER, &power, 4), 0, "power",
                      round);
                check(zubrant_wyx_nn_set_config_params(built, ZUBRANT_WYX_NN_CONFIG_LOG_FN,
                                                       reinterpret_cast<void*>(count_log), 8),
                      0, "log callback", round);
                // Levels 0 and 1 log nothing beyond errors, so the log
                // capture's lock does not order the callers; 3 asks for
                // per-layer statistics.
                static constexpr int kLevels[] = {0, 1, 0, 3};
                check(zubrant_wyx_nn_set_debug_level(built, kLevels[(t + round) % 4]), 0, "debug level", round);
                const input from_input{0x10, 0};
                output shape{};
                shape.rank = 4;
                check(zubrant_wyx_nn_append_node(built, 0x10, 0, 0, nullptr, 0, &shape, 1), 0, "append input", round);
                check(zubrant_wyx_nn_append_node(built, 0x11, 1, 0, &from_input, 1, nullptr, 0), 0, "append output",
                      round);
                // Prepare compiles when the compiler can, else reports it.
                const int prepared = zubrant_wyx_nn_prepare(built);
                if (prepared != 0) {
                    check(prepared, -16, "prepare", round);
                }
            }

            // A restored network, executed and serialised again.
            uint32_t restored = 0;
            if (check(zubrant_wyx_nn_deserialize(network.data(), static_cast<uint32_t>(network.size()), &restored),
                      0, "deserialize", round) &&
                opened(restored, round)) {
                for (int e = 0; e < 3; ++e) {
                    for (uint32_t i = 0; i < 12; ++i) {
                        in[i] = static_cast<uint8_t>(t * 13 + round * 7 + e + i);
                    }
                    uint32_t b = 0, h = 0, w = 0, d = 0, length = 0;
                    if (check(zubrant_wyx_nn_execute(restored, 1, 2, 2, 3, in.data(), 12, &b, &h, &w, &d, out.data(),
                                                     12, &length),
                              0, "execute", round)) {
                        for (uint32_t i = 0; i < 12; ++i) {
                            if (out[i] != static_cast<uint8_t>(in[i] + 1)) {
                                failed.add("thread " + std::to_string(t) + ": output of another execution");
                                break;
                            }
                        }
                    }
                }
                uint32_t size = 0;
                check(zubrant_wyx_nn_serialize_size(restored, &size), 0, "serialize size", round);
                check(static_cast<int>(size), static_cast<int>(network.size()), "serialized size", round);
                if (check(zubrant_wyx_nn_serialize(restored, again.data(), static_cast<uint32_t>(again.size())), 0,
                          "serialize", round) &&
                    std::memcmp(again.data(), network.data(), 148) != 0) {
                    failed.add("thread " + std::to_string(t) + ": serialised header and blocks differ");
                }
                torn_down(restored, round);
                freed.push_back(restored);
            }
            if (built != 0) {
                torn_down(built, round);
                freed.push_back(built);
            }
            if (!barrier.arrive_and_wait()) {
                failed.add("thread " + std::to_string(t) + ": no other caller came to the barrier");
                return;
            }

            // Nobody creates a graph now, so no freed id is anyone's again.
            for (uint32_t id : freed) {
                const input from_input{0x10, 0};
                uint32_t count = 0, power = 1;
                check(zubrant_wyx_nn_teardown(id), -1, "teardown of a freed id", round);
                check(zubrant_wyx_nn_prepare(id), -1, "prepare of a freed id", round);
                check(zubrant_wyx_nn_append_node(id, 1, 1, 0, &from_input, 1, nullptr, 0), -1,
                      "append to a freed id", round);
                check(zubrant_wyx_nn_execute_new(id, nullptr, 0, nullptr, 0), -1, "execute of a freed id", round);
                check(zubrant_wyx_nn_serialize_size(id, &count), -1, "serialize size of a freed id", round);
                check(zubrant_wyx_nn_get_num_nodes_in_graph(id, &count), -1, "node count of a freed id", round);
                check(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_POWER, &power, 4), -1,
                      "configure a freed id", round);
            }
            if (!barrier.arrive_and_wait()) {
                failed.add("thread " + std::to_string(t) + ": no other caller came to the barrier");
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(caller, t);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failed.count(), 0) << failed.text();
    EXPECT_EQ(zubrant_wyx_nn_teardown(keeper), 0);
    wyx_set_log_level(0);
    // Everything the callers' graphs opened, mapped and counted went again.
    EXPECT_EQ(sim.open_devices(), devices - 2);
    EXPECT_EQ(sim.live_dmabufs(), dmabufs);
    EXPECT_EQ(sim.live_mappings(), mappings);
    EXPECT_EQ(wyx_controller_runtime_references(), references - 1);
    EXPECT_TRUE(sim.loaded_networks().empty());
    EXPECT_EQ(sim.executions(), static_cast<uint32_t>(kThreads * kRounds * 3));
}

}  // namespace
