// The exported API driven from many threads at once, as a concurrent
// client would: builders create, configure, build and prepare a network
// and execute it, restorers restore a forged serialised network, execute
// and serialise it again, and hoarders keep up to fifteen restored networks
// each open while the others come and go; all tear down their graphs, and
// calls on ids that were torn down are refused. Every call's code, every
// id, every output and the device's descriptors are checked; the
// ThreadSanitizer build runs the same test to find races between the
// callers. The callers go on for WYX_STRESS_SECONDS seconds (at least four
// rounds), so that a long run also shows what a process that prepares and
// tears down networks all day runs into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/bundled_network.h"
#include "api/wyx_graph_serialize.h"
#include "api/wyx_network_fixture.h"
#include "zubrant_wyx_nn.h"

namespace {

constexpr int kThreads = 16;
constexpr int kMinRounds = 4;
constexpr uint32_t kFirstId = 4096;
constexpr uint32_t kIdCount = 100;
// Threads t with t % 4 == 0 build, t % 4 == 3 hoard, the others restore.
constexpr uint32_t kBuilders = 4, kRestorers = 8, kHoarders = 4;
static_assert(kBuilders + kRestorers + kHoarders == kThreads, "");
// A hoarder holds up to kHoard graphs: each round it restores
// kHoardedPerRound more, and retires as many of its oldest while nobody
// creates graphs.
constexpr size_t kHoard = 15;
constexpr size_t kHoardedPerRound = 3;
// Graphs open at once (the keeper among them) and graphs created in one
// round. Ids come only from the table's counter, which skips open ids: an
// id freed in the round that handed it out is handed out again only once
// the counter has gone round past every other id, handing out each that is
// free, at least kIdCount - kMostOpen of them. With fewer creations per
// round no freed id is anyone's again before the round checks it, and no
// creation finds the table full.
constexpr uint32_t kMostOpen = 1 + kBuilders + kRestorers + kHoarders * kHoard;
constexpr uint32_t kCreatedPerRound = kBuilders + kRestorers + kHoarders * kHoardedPerRound;
static_assert(kCreatedPerRound < kIdCount - kMostOpen, "");
constexpr uint32_t kImages = 4;

// Seconds the callers go on after their first rounds: 0 unless the
// environment sets WYX_STRESS_SECONDS (the sanitizer stage of CI runs it
// for a minute).
double stress_seconds() {
    const char* setting = std::getenv("WYX_STRESS_SECONDS");
    return setting == nullptr ? 0.0 : std::strtod(setting, nullptr);
}

// Lets every thread finish a phase before any starts the next; the last to
// arrive runs `between` while the others wait. A thread that does not
// arrive within the limit fails the test instead of hanging.
class phase_barrier {
public:
    explicit phase_barrier(int parties) : parties_(parties) {}
    bool arrive_and_wait(const std::function<void()>& between) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int generation = generation_;
        if (++waiting_ == parties_) {
            between();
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

// Sends standard error to /dev/null while it lives. The calls on freed ids
// log an error line each, as they should; without this a minute's run
// would bury any report of a real failure under them.
class stderr_silenced {
public:
    stderr_silenced() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~stderr_silenced() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    stderr_silenced(const stderr_silenced&) = delete;
    stderr_silenced& operator=(const stderr_silenced&) = delete;

private:
    const int saved_;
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

// Runs the bundled network on an image; its output, or nothing when the
// call failed.
std::vector<uint8_t> run_bundled(uint32_t graph, std::vector<uint8_t>& image, int& rc) {
    using namespace bundled;
    const shape s = output_shape();
    std::vector<uint8_t> result(size_t{s.h} * s.w * s.d, 0);
    zubrant_wyx_nn_tensordef in{1, kInputHeight, kInputWidth, kInputDepth, image.data(),
                                static_cast<uint32_t>(image.size()), static_cast<uint32_t>(image.size()), 0};
    zubrant_wyx_nn_tensordef out{1, s.h, s.w, s.d, result.data(), static_cast<uint32_t>(result.size()),
                                 static_cast<uint32_t>(result.size()), 0};
    rc = zubrant_wyx_nn_execute_new(graph, &in, 1, &out, 1);
    if (rc != 0) {
        result.clear();
    }
    return result;
}

int accept_code(const char*, int rc) { return rc; }

using ApiStress = NetworkFixture;

TEST_F(ApiStress, BuildersRestorersAndHoardersAtOnce) {
    sim_npu_device& sim = sim_npu_device::instance();
    // Freed addresses come back once a mebibyte more has been freed, so that
    // even a short run maps buffers at addresses that other graphs had.
    sim_npu_config quick_reuse;
    quick_reuse.address_quarantine_bytes = 1u << 20;
    sim.configure(quick_reuse);
    sim.set_exec_hook(plus_one);
    const std::vector<uint8_t> forged = serialized_network();
    ASSERT_FALSE(forged.empty());

    // One graph stays open throughout, so the table exists while the
    // callers' graphs come and go and a lookup of a freed id searches it.
    // It is the bundled network, prepared alone: its outputs for each image
    // and its serialised form are what every caller's must equal.
    uint32_t keeper = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&keeper), 0);
    const size_t devices = sim.open_devices(), dmabufs = sim.live_dmabufs(), mappings = sim.live_mappings();
    const uint32_t references = wyx_controller_runtime_references();
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(keeper, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
    ASSERT_EQ(append_bundled_network(keeper, accept_code), 0);
    ASSERT_EQ(zubrant_wyx_nn_prepare(keeper), 0);
    uint32_t bundled_size = 0;
    ASSERT_EQ(zubrant_wyx_nn_serialize_size(keeper, &bundled_size), 0);
    std::vector<uint8_t> prepared(bundled_size);
    ASSERT_EQ(zubrant_wyx_nn_serialize(keeper, prepared.data(), bundled_size), 0);
    std::vector<std::vector<uint8_t>> images, expected;
    for (uint32_t i = 0; i < kImages; ++i) {
        images.push_back(
            bundled::pattern(size_t{bundled::kInputHeight} * bundled::kInputWidth * bundled::kInputDepth, 11 + i));
        int rc = 0;
        expected.push_back(run_bundled(keeper, images.back(), rc));
        ASSERT_EQ(rc, 0);
    }
    ASSERT_NE(expected[0], expected[1]);
    const uint32_t keeper_executions = sim.executions();
    std::atomic<uint32_t> executions{0};

    // Which ids are open; relaxed, so the test itself orders no callers.
    std::atomic<uint8_t> open[kIdCount] = {};
    open[keeper - kFirstId].store(1, std::memory_order_relaxed);
    failures failed;
    phase_barrier barrier(kThreads);
    const double seconds = stress_seconds();
    const auto start = std::chrono::steady_clock::now();
    // Written by the last caller to reach the end of a round, read by all
    // after it: the barrier's lock orders both.
    bool go_on = true;
    std::unique_ptr<stderr_silenced> silenced;
    std::atomic<int> rounds_run{0};

    const auto caller = [&](int t) {
        const auto fail = [&](int round, const std::string& what) {
            failed.add("thread " + std::to_string(t) + " round " + std::to_string(round) + ": " + what);
        };
        const auto check = [&](int got, int want, const char* call, int round) {
            if (got != want) {
                fail(round, std::string(call) + " returned " + std::to_string(got) + ", not " + std::to_string(want));
            }
            return got == want;
        };
        const auto opened = [&](uint32_t id, int round) {
            if (id < kFirstId || id >= kFirstId + kIdCount) {
                fail(round, "id " + std::to_string(id) + " outside the id range");
                return false;
            }
            if (open[id - kFirstId].exchange(1, std::memory_order_relaxed) != 0) {
                fail(round, "id " + std::to_string(id) + " handed out while open");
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
        // The bundled network on one of the images, checked against the
        // keeper's output.
        const auto run = [&](uint32_t id, int round, uint32_t image) {
            executions.fetch_add(1, std::memory_order_relaxed);
            int rc = 0;
            const std::vector<uint8_t> out = run_bundled(id, images[image], rc);
            if (check(rc, 0, "execute", round) && out != expected[image]) {
                fail(round, "output of another image");
            }
        };
        std::deque<uint32_t> hoard;
        std::vector<uint8_t> in(12), out(12);
        std::vector<uint8_t> again(forged.size());
        for (int round = 0;; ++round) {
            std::vector<uint32_t> freed;
            const uint32_t image = static_cast<uint32_t>(t + round) % kImages;

            if (t % 4 == 0) {
                // The bundled network built from appended records, prepared
                // and executed.
                uint32_t built = 0;
                if (check(zubrant_wyx_nn_init(&built), 0, "init", round) && opened(built, round)) {
                    uint32_t power = static_cast<uint32_t>(t % 8);
                    check(zubrant_wyx_nn_set_config_params(built, ZUBRANT_WYX_NN_CONFIG_POWER, &power, 4), 0, "power",
                          round);
                    check(zubrant_wyx_nn_set_config_params(built, ZUBRANT_WYX_NN_CONFIG_LOG_FN,
                                                           reinterpret_cast<void*>(count_log), 8),
                          0, "log callback", round);
                    check(zubrant_wyx_nn_set_config_params(built, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0,
                          "static nodes", round);
                    // Levels 0 and 1 log nothing beyond errors, so the log
                    // capture's lock does not order the callers; 3 asks for
                    // per-layer statistics.
                    static constexpr int kLevels[] = {0, 1, 0, 3};
                    check(zubrant_wyx_nn_set_debug_level(built, kLevels[(t / 4 + round) % 4]), 0, "debug level",
                          round);
                    check(append_bundled_network(built, accept_code), 0, "appends", round);
                    if (check(zubrant_wyx_nn_prepare(built), 0, "prepare", round)) {
                        run(built, round, image);
                        uint32_t size = 0;
                        check(zubrant_wyx_nn_serialize_size(built, &size), 0, "serialize size", round);
                        check(static_cast<int>(size), static_cast<int>(bundled_size), "serialized size", round);
                    }
                    torn_down(built, round);
                    freed.push_back(built);
                }
            } else if (t % 4 == 3) {
                for (size_t k = 0; k < kHoardedPerRound; ++k) {
                    uint32_t id = 0;
                    if (check(zubrant_wyx_nn_deserialize(prepared.data(), bundled_size, &id), 0, "deserialize",
                              round) &&
                        opened(id, round)) {
                        run(id, round, (image + static_cast<uint32_t>(k)) % kImages);
                        hoard.push_back(id);
                    }
                }
            } else {
                // A forged network restored, executed and serialised again.
                uint32_t restored = 0;
                if (check(zubrant_wyx_nn_deserialize(forged.data(), static_cast<uint32_t>(forged.size()), &restored),
                          0, "deserialize", round) &&
                    opened(restored, round)) {
                    for (int e = 0; e < 3; ++e) {
                        for (uint32_t i = 0; i < 12; ++i) {
                            in[i] = static_cast<uint8_t>(t * 13 + round * 7 + e + i);
                        }
                        uint32_t b = 0, h = 0, w = 0, d = 0, length = 0;
                        executions.fetch_add(1, std::memory_order_relaxed);
                        if (check(zubrant_wyx_nn_execute(restored, 1, 2, 2, 3, in.data(), 12, &b, &h, &w, &d,
                                                         out.data(), 12, &length),
                                  0, "execute", round)) {
                            for (uint32_t i = 0; i < 12; ++i) {
                                if (out[i] != static_cast<uint8_t>(in[i] + 1)) {
                                    fail(round, "output of another execution");
                                    break;
                                }
                            }
                        }
                    }
                    uint32_t size = 0;
                    check(zubrant_wyx_nn_serialize_size(restored, &size), 0, "serialize size", round);
                    check(static_cast<int>(size), static_cast<int>(forged.size()), "serialized size", round);
                    if (check(zubrant_wyx_nn_serialize(restored, again.data(), static_cast<uint32_t>(again.size())),
                              0, "serialize", round) &&
                        std::memcmp(again.data(), forged.data(), 148) != 0) {
                        fail(round, "serialised header and blocks differ");
                    }
                    torn_down(restored, round);
                    freed.push_back(restored);
                }
            }
            if (!barrier.arrive_and_wait([] {})) {
                fail(round, "no other caller came to the barrier");
                return;
            }

            // Nobody creates a graph now: long-held networks still run after
            // many others came and went, and make room for new ones.
            while (hoard.size() + kHoardedPerRound > kHoard) {
                run(hoard.front(), round, image);
                torn_down(hoard.front(), round);
                freed.push_back(hoard.front());
                hoard.pop_front();
            }
            if (!barrier.arrive_and_wait([&] { silenced.reset(new stderr_silenced); })) {
                fail(round, "no other caller came to the barrier");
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
            if (!barrier.arrive_and_wait([&] {
                    silenced.reset();
                    rounds_run.store(round + 1, std::memory_order_relaxed);
                    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                    go_on = round + 1 < kMinRounds || elapsed.count() < seconds;
                })) {
                fail(round, "no other caller came to the barrier");
                return;
            }
            if (!go_on) {
                break;
            }
        }
        for (uint32_t id : hoard) {
            torn_down(id, -1);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(caller, t);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    silenced.reset();
    EXPECT_EQ(failed.count(), 0) << failed.text();
    EXPECT_GE(rounds_run.load(), kMinRounds);
    std::printf("%d rounds in %.1f s\n", rounds_run.load(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(zubrant_wyx_nn_teardown(keeper), 0);
    wyx_set_log_level(0);
    // Everything the callers' graphs opened, mapped and counted went again.
    EXPECT_EQ(sim.open_devices(), devices - 2);
    EXPECT_EQ(sim.live_dmabufs(), dmabufs);
    EXPECT_EQ(sim.live_mappings(), mappings);
    EXPECT_EQ(wyx_controller_runtime_references(), references - 1);
    EXPECT_TRUE(sim.loaded_networks().empty());
    EXPECT_EQ(sim.executions(), keeper_executions + executions.load());
    sim.configure(sim_npu_config());
}

}  // namespace
