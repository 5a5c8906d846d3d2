// Graph creation pins its caller to the last processor and threads started
// from it afterwards inherit that processor; the fuzz targets give every
// thread of their process its starting processors back after a graph is
// made, so targets run side by side on processors of their own.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../../fuzz/thread_affinity.h"
#include "platform/sim_npu_device.h"
#include "zubrant_wyx_nn.h"

namespace {

std::vector<pid_t> threads_of_process() {
    std::vector<pid_t> tids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return tids;
    while (const dirent* entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (tid > 0) tids.push_back(tid);
    }
    closedir(tasks);
    return tids;
}

cpu_set_t affinity_of(pid_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(tid, sizeof set, &set), 0) << tid;
    return set;
}

TEST(FuzzThreadAffinity, EveryThreadGetsItsStartingProcessorsBackAfterInit) {
    // Start from every processor the process may use; an earlier graph of
    // this process may have pinned the thread already.
    cpu_set_t all;
    CPU_ZERO(&all);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu) CPU_SET(static_cast<int>(cpu), &all);
    sched_setaffinity(0, sizeof all, &all);
    const cpu_set_t usable = affinity_of(0);
    if (CPU_COUNT(&usable) < 2) GTEST_SKIP() << "one processor: nothing to give back";

    sim_npu_device::instance().reset();
    const thread_affinity affinity;
    uint32_t graph = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
    const cpu_set_t pinned = affinity_of(0);
    EXPECT_EQ(CPU_COUNT(&pinned), 1);
    // A thread started from the pinned caller (as a prepare starts the
    // compiler's) inherits its one processor.
    std::atomic<pid_t> started{0};
    std::atomic<bool> finish{false};
    std::thread worker([&] {
        started = static_cast<pid_t>(syscall(SYS_gettid));
        while (!finish) std::this_thread::yield();
    });
    while (started == 0) std::this_thread::yield();
    const cpu_set_t inherited = affinity_of(started);
    EXPECT_TRUE(CPU_EQUAL(&inherited, &pinned));

    affinity.restore_all();
    for (pid_t tid : threads_of_process()) {
        const cpu_set_t set = affinity_of(tid);
        EXPECT_TRUE(CPU_EQUAL(&set, &affinity.start())) << "thread " << tid;
    }
    finish = true;
    worker.join();

    // A later graph pins the caller again; the caller alone is given back.
    uint32_t second = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&second), 0);
    affinity.restore_caller();
    const cpu_set_t caller = affinity_of(0);
    EXPECT_TRUE(CPU_EQUAL(&caller, &affinity.start()));
    EXPECT_EQ(zubrant_wyx_nn_teardown(second), 0);
    EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
}

}  // namespace
