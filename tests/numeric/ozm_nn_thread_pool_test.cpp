/*
 * Checks a worker pool from the outside: tasks are queued with add_new_task, start() launches the
 * workers, and join() returns the bitwise OR of the task statuses. Most tasks point at a
 * counted_task owned by the test, whose counter shows how often it ran. Other tests pull tasks by
 * hand with no worker started, destroy a pool that was never joined, and make thread creation fail
 * by capping the address space of a child process.
 */
#include "numeric/ozm_nn_thread_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/thread_wait.h"

namespace {

// A task that counts how often it ran and answers a fixed status.
struct counted_task {
    std::atomic<int> runs{0};
    int status = 0;
};

int run_counted(void* arg) {
    auto* t = static_cast<counted_task*>(arg);
    t->runs.fetch_add(1);
    return t->status;
}

struct pool_case {
    const char* name;
    uint32_t threads;
    std::vector<int> statuses;
    // OR of all statuses, for example 0|1|0|4|0 = 5; the powers 1 to 64 give 127, so one lost task
    // would clear a bit.
    uint32_t expected;
};

TEST(ozm_nn_thread_pool, runs_every_task_once_and_ors_statuses) {
    const pool_case cases[] = {
        {"no tasks", 3, {}, 0},
        {"five tasks on three workers", 3, {0, 1, 0, 4, 0}, 5},
        {"more workers than tasks", 8, {2, 0}, 2},
        {"one worker per hardware thread", 0, {1, 2, 4, 8, 16, 32, 64}, 127},
        {"many tasks", 3, std::vector<int>(500, 0), 0},
    };
    for (const pool_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized up front because the tasks hold pointers to its elements, and declared before the
        // pool so that it is destroyed after it.
        std::vector<counted_task> tasks(c.statuses.size());
        ozm_nn_thread_pool pool(c.threads);
        for (size_t i = 0; i < tasks.size(); ++i) {
            tasks[i].status = c.statuses[i];
            ozm_nn_task t{run_counted, &tasks[i]};
            pool.add_new_task(t);
        }
        ASSERT_EQ(pool.start(), 0u);
        EXPECT_EQ(pool.join(), c.expected);
        for (const counted_task& t : tasks) {
            EXPECT_EQ(t.runs.load(), 1);
        }
    }
}

TEST(ozm_nn_thread_pool, join_without_start_is_zero) {
    ozm_nn_thread_pool pool(3);
    EXPECT_EQ(pool.join(), 0u);
}

TEST(ozm_nn_thread_pool, hands_out_each_task_once_then_none) {
    ozm_nn_thread_pool pool(1);
    counted_task a, b;
    ozm_nn_task ta{run_counted, &a};
    ozm_nn_task tb{run_counted, &b};
    pool.add_new_task(ta);
    pool.add_new_task(tb);
    ozm_nn_task* out = nullptr;
    // start() is never called here, so no worker competes and the test can demand insertion order.
    ASSERT_TRUE(pool.get_next_task(out));
    EXPECT_EQ(out->argument, &a);
    ASSERT_TRUE(pool.get_next_task(out));
    EXPECT_EQ(out->argument, &b);
    EXPECT_FALSE(pool.get_next_task(out));
}

// Waits until released, so the pool is still running when it is destroyed.
int wait_for_release(void* arg) {
    auto* released = static_cast<std::atomic<bool>*>(arg);
    return wyx_test::eventually([released] { return released->load(); }) ? 0 : 1;
}

TEST(ozm_nn_thread_pool, destroying_an_unjoined_pool_waits_for_its_workers) {
    // Lives outside the inner block so the flag still exists while the pool's destructor runs.
    std::atomic<bool> released{false};
    {
        ozm_nn_thread_pool pool(2);
        ozm_nn_task t{wait_for_release, &released};
        pool.add_new_task(t);
        ASSERT_EQ(pool.start(), 0u);
        released.store(true);
    }
    SUCCEED();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WYX_RESERVES_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in its own nested #if because a compiler without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define WYX_RESERVES_SHADOW_MEMORY 1
#endif
#endif

#ifndef WYX_RESERVES_SHADOW_MEMORY
// Reads the first field of statm, the total program size in pages, and turns it into bytes; 0
// means it could not be read.
rlim_t address_space_in_use() {
    long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) {
        return 0;
    }
    if (std::fscanf(f, "%ld", &pages) != 1) {
        pages = 0;
    }
    std::fclose(f);
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Emulators such as qemu-user accept an address-space cap without applying
// it; a child process finds out whether a mapping beyond the cap is refused.
bool address_space_cap_is_enforced() {
    const pid_t child = fork();
    if (child == 0) {
        // 1 MiB of headroom against a 64 MiB mapping: the mmap below can only succeed if the cap
        // is ignored.
        const rlim_t cap = address_space_in_use() + (1u << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(1);
        }
        void* p = mmap(nullptr, 64u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        _exit(p == MAP_FAILED ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs in the death-test child: caps the address space a little above what
// the process already uses, so only the first few worker stacks fit, and
// exits 0 when the pool reported the failure after finishing what its
// started workers took.
void start_under_address_space_cap() {
    const rlim_t used = address_space_in_use();
    if (used == 0) {
        _exit(20);
    }
    pthread_attr_t attr;
    size_t stack = 8u << 20;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    // Room for two and a half stacks: with 8 MiB stacks that is 20 MiB above current use, far
    // short of the 64 workers requested below.
    const rlimit cap{used + 2 * stack + stack / 2, used + 2 * stack + stack / 2};
    if (setrlimit(RLIMIT_AS, &cap) != 0) {
        _exit(21);
    }
    std::vector<counted_task> tasks(64);
    ozm_nn_thread_pool pool(64);
    for (counted_task& t : tasks) {
        t.status = 2;
        ozm_nn_task task{run_counted, &t};
        pool.add_new_task(task);
    }
    const uint32_t started = pool.start();
    int total = 0;
    // These counts are taken before join(), so a start() that fails must already have let its
    // workers finish: the total is 0 if none ran, else 64.
    for (const counted_task& t : tasks) {
        if (t.runs.load() > 1) {
            _exit(22);
        }
        total += t.runs.load();
    }
    const uint32_t joined = pool.join();
    if (started != 1) {
        _exit(23);
    }
    // Started workers drain the whole list before they are joined.
    if (total != 0 && total != 64) {
        _exit(24);
    }
    if (joined != (total != 0 ? 2u : 0u)) {
        _exit(25);
    }
    _exit(0);
}

TEST(ozm_nn_thread_pool_death, failed_worker_creation_is_reported_not_fatal) {
    if (!address_space_cap_is_enforced()) {
        GTEST_SKIP() << "this platform does not enforce an address-space cap";
    }
    // The threadsafe style re-executes the test binary for the child, so the cap applies to a
    // fresh process and not to this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_under_address_space_cap(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
